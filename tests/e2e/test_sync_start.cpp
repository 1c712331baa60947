/*
** The synchroniser the game starts in the background at both ends of a visit, replaced by a probe
** that records what it inherited and then lingers as a slow run would: it must hold nothing but its
** standard streams, so the caller's line goes down the moment the door lets go of it.
*/
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gamevisit.h"

#ifndef SYNCPROBE_BIN
#error "SYNCPROBE_BIN must name the stand-in synchroniser"
#endif

namespace fs = std::filesystem;

namespace {

/* One start of the probe: its process and what it found open. */
struct tProbeStart {
  long pid = 0;
  std::string descriptors;
};

class SyncStart : public GameVisit {
protected:
  void TearDown() override {
    for (const tProbeStart &start : Starts()) kill((pid_t)start.pid, SIGKILL);
    GameVisit::TearDown();
  }

  /* A game directory with score sharing on, credentials present and the probe as hub/HOLLOX-SYNC. */
  void InstallProbe() {
    std::error_code error;
    fs::create_directories(game + "/hub", error);
    ASSERT_FALSE(error) << error.message();
    fs::copy_file(SYNCPROBE_BIN, game + "/hub/HOLLOX-SYNC", error);
    ASSERT_FALSE(error) << error.message();
    WriteFile("hollox.json", "{\"bbs_name\":\"PROBE BBS\",\"score_sharing\":{\"enabled\":true}}\n");
    WriteFile("hub/sync.json", "{}\n");
  }

  void WriteFile(const std::string &name, const std::string &text) {
    FILE *pFile = fopen((game + "/" + name).c_str(), "wb");
    ASSERT_NE(pFile, nullptr) << name;
    fputs(text.c_str(), pFile);
    fclose(pFile);
  }

  std::vector<tProbeStart> Starts() {
    std::vector<tProbeStart> starts;
    std::istringstream lines(TestReadFile(game + "/hub/syncprobe.log"));
    std::string line;
    while (std::getline(lines, line)) {
      tProbeStart start;
      size_t space = line.find(' ');
      start.pid = atol(line.substr(0, space).c_str());
      start.descriptors = space == std::string::npos ? "" : line.substr(space + 1);
      starts.push_back(start);
    }
    return starts;
  }

  bool WaitStarts(size_t nCount) {
    for (long long nEnd = GameNowMs() + kGameWaitMs; Starts().size() < nCount;) {
      if (GameNowMs() >= nEnd) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
};

TEST_F(SyncStart, SynchroniserHoldsOnlyItsStandardStreamsAndTheLineDropsWhenTheDoorExits) {
  ASSERT_NO_FATAL_FAILURE(InstallProbe());
  hostOptions = {"--close-only"}; /* only a descriptor left in the synchroniser could keep the line up */
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2027-01-15 12:00:00", "January 15, 2027"));
  ASSERT_TRUE(WaitStarts(1)) << "the game did not start the synchroniser";
  EXPECT_EQ(Starts()[0].descriptors, "none") << "the start-of-visit synchroniser inherited descriptors";

  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  /* The caller's connection ends with the door, not with the synchroniser it left running. */
  ASSERT_TRUE(ReadToClose()) << "the caller's line stayed up after the door left";
  ASSERT_TRUE(WaitStarts(2)) << "the game did not start the synchroniser at the end of the visit";
  tProbeStart last = Starts()[1];
  EXPECT_EQ(kill((pid_t)last.pid, 0), 0) << "the synchroniser had already ended: the test shows nothing";
  EXPECT_EQ(last.descriptors, "none") << "the end-of-visit synchroniser inherited descriptors";
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

}  // namespace
