/*
** The whole installation path on one machine, every program a real process: HOLLOX-CONFIG enrols a
** fresh game directory with a test hub, a caller wins a story campaign through the local BBS host,
** and the HOLLOX-SYNC the game starts on its own at the end of the visit puts the score on the hub.
** The CA the programs must trust reaches them only through the environment the host hands the door
** and the door hands the synchroniser.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "chate2e.h"
#include "chattest.h"
#include "gamescripts.h"
#include "gamevisit.h"
#include "sync.h"
#include "testwait.h"

#if !defined(HOLLOX_CONFIG_BIN) || !defined(HOLLOX_SYNC_BIN)
#error "HOLLOX_CONFIG_BIN and HOLLOX_SYNC_BIN must name the setup program and the synchroniser"
#endif

namespace fs = std::filesystem;

namespace {

const char kBbs[] = "Harvest Moon BBS";
const char kBbsQuery[] = "Harvest%20Moon%20BBS";

/* Stops the hub when a test ends early. */
struct tHubGuard {
  tChatHub *pHub;
  ~tHubGuard() { pHub->Stop(); }
};

class FullPath : public GameVisit {
protected:
  /* The hub's stored score events of this BBS, as it lists them ("" when it did not answer 200). */
  std::string Events(const tChatHub &hub) {
    std::string reply;
    return ChatTestRequest(hub.url + "/_test/events?bbs=" + kBbsQuery, nullptr, &reply) == 200 ? reply : "";
  }

  /* Polls until ready() holds or nMs pass. */
  template <typename F> bool Eventually(F ready, int nMs) { return TestWaitUntil(ready, nMs, 100); }

  std::string SyncLog() { return TestReadFile(game + "/hub/sync-windows-error.log"); }

  /* HOLLOX-CONFIG in the game directory, its prompts answered from a file on standard input. */
  int RunConfig(const std::string &hubUrl, const std::string &answers, std::string *pOutput) {
    const std::string answerFile = dir + "/answers";
    FILE *pFile = fopen(answerFile.c_str(), "wb");
    if (pFile == nullptr) return -1;
    fputs(answers.c_str(), pFile);
    fclose(pFile);
    return TestRunProgram({ENV_BIN, "-C", game, "HOLLOX_HUB_URL=" + hubUrl, "/bin/sh", "-c",
                           "exec \"$0\" < \"$1\"", HOLLOX_CONFIG_BIN, answerFile},
                          pOutput, 60000);
  }
};

TEST_F(FullPath, SetupThenAVisitPutsTheScoreOnTheHubExactlyOnce) {
  const char *pszCa = getenv("HOLLOX_TEST_CA");
  ASSERT_TRUE(pszCa != nullptr && *pszCa != '\0') << "run through CTest (the test CA fixture)";
  const std::string ca = pszCa;
  /* Only the inherited environment carries the CA: the door's command line below does not. */
  const char *pszTrust = getenv("SSL_CERT_FILE");
  ASSERT_TRUE(pszTrust != nullptr && ca + "/ca.pem" == pszTrust);

  tChatHub hub;
  hub.state = dir + "/hubstate";
  hub.ca = ca;
  tHubGuard hubGuard{&hub};
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";

  /* The installation: the synchroniser in hub/, then the setup program's three answers. */
  std::error_code error;
  fs::create_directories(game + "/hub", error);
  ASSERT_FALSE(error) << error.message();
  fs::copy_file(HOLLOX_SYNC_BIN, game + "/hub/HOLLOX-SYNC", error);
  ASSERT_FALSE(error) << error.message();
  std::string output;
  ASSERT_EQ(RunConfig(hub.url, std::string(kBbs) + "\nY\nharvest.example\n", &output), 0) << output;
  EXPECT_NE(output.find("Automatic InterBBS enrollment succeeded."), std::string::npos) << output;
  EXPECT_EQ(TestReadFile(game + "/hollox.json"),
            std::string("{\"bbs_name\":\"") + kBbs + "\",\"score_sharing\":{\"enabled\":true,\"domain\":"
                "\"harvest.example\",\"bbs_name\":\"" + kBbs + "\"}}");
  const std::string credentials = TestReadFile(game + "/hub/sync.json");
  ASSERT_EQ(credentials.rfind("{\"url\":\"" + hub.url + "\",\"game\":\"hollox\",\"bbs\":\"" + kBbs + "\"", 0), 0u)
      << credentials;
  ASSERT_EQ(Data("interbbs-windows.cursor"), "0\n");
  const std::string none = "{\"events\":[]}";
  ASSERT_EQ(Events(hub), none);

  /* The visit: a January campaign won, read to its end screen, then back to the BBS. */
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2027-01-15 12:00:00", "January 15, 2027"));
  /* The synchroniser started with the visit reached the hub: it fetched the (empty) boards. */
  EXPECT_TRUE(Eventually([&] { return fs::exists(game + "/data/interbbs-story.tsv"); }, kGameWaitMs))
      << SyncLog();
  ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  ASSERT_NO_FATAL_FAILURE(TypeScript(kJanuaryCampaign));
  ASSERT_TRUE(WaitText(1, 42, "CAMPAIGN COMPLETE")) << Dump();
  /* The saved line is drawn below the score; under load the score row can show well before it. */
  ASSERT_NO_FATAL_FAILURE(SendAndWait("c", 12, 6, "Your score was saved. The harvest remembers."));
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nScore, &nStage));
  ASSERT_EQ(nScore, kJanuaryCampaignScore);
  const std::string points = std::to_string(kJanuaryCampaignScore);
  EXPECT_EQ(Data("story.tsv"), "20270115\tJane\t" + points + "\t8\t0\n");
  const std::string outbox = Data("interbbs-outbox.tsv");
  ASSERT_EQ(CountLines(outbox), 1) << outbox;
  ASSERT_EQ(outbox.rfind("hollox\t20270115\tJane\t" + points + "\tstory\t", 0), 0u) << outbox;
  /* Nothing goes up while the caller is still in the door. */
  EXPECT_EQ(Events(hub), none);
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, "January 15, 2027"));
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;

  /* The synchroniser started as the visit ended uploads the one line, signed, as record 0. */
  ASSERT_TRUE(Eventually([&] { return Events(hub) != none; }, 20000)) << SyncLog();
  char szEventId[65] = "";
  ASSERT_EQ(sync_event_id(kBbs, 0, outbox.c_str(), outbox.size(), szEventId), 1);
  const std::string events = Events(hub);
  EXPECT_EQ(events.rfind(std::string("{\"events\":[{\"event_id\":\"") + szEventId + "\",\"game\":\"hollox\",\"bbs\":\"" +
                             kBbs + "\",\"player\":\"Jane\",\"mode\":\"story\",\"score\":" + points + ",\"timestamp\":",
                         0),
            0u)
      << events;
  size_t nFirst = events.find("\"event_id\"");
  EXPECT_EQ(events.find("\"event_id\"", nFirst + 1), std::string::npos) << "more than one event\n" << events;
  const std::string cursor = std::to_string(outbox.size()) + "\n";
  EXPECT_TRUE(Eventually([&] { return Data("interbbs-windows.cursor") == cursor; }, kGameWaitMs))
      << Data("interbbs-windows.cursor");
  /* Its board refresh follows the upload and the lock's release, so it has let go of the lock. */
  const std::string board = std::string(kBbs) + "\tJane\t" + points + "\n";
  ASSERT_TRUE(Eventually([&] { return Data("interbbs-story.tsv") == board; }, kGameWaitMs))
      << Data("interbbs-story.tsv") << SyncLog();

  /* A run by hand finds nothing new: the hub and the cursor stay as they were. */
  ASSERT_EQ(TestRunProgram({ENV_BIN, "-C", game, game + "/hub/HOLLOX-SYNC"}, &output, 60000), 0) << SyncLog();
  EXPECT_EQ(Events(hub), events);
  EXPECT_EQ(Data("interbbs-windows.cursor"), cursor);
  EXPECT_EQ(SyncLog(), "");
}

} // namespace
