/*
** The Windows game through DOOR32.DLL: a caller who drops the line is reported to the BBS as a
** hang-up, error level 1, on every screen, whichever part of the door notices it first (a write
** failing while a screen is sent, the library's offline event seen by the kernel or by the game's
** own carrier test). Each row is many visits, several at a time, each a BBS node of its own, hung
** up the moment the awaited text arrives. A story run hung up at its stage menu keeps its score.
*/
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door32visit.h"

namespace {

const int kVisitsPerCase = 20;
const int kVisitsAtOnce = 10; /* Wine starts processes slowly; more at once only queue up */

struct tWay {
  const char *keys;
  const char *text;
};

struct tCase {
  const char *where;
  bool toLobby;          /* a new survivor first, up to the lobby */
  std::vector<tWay> way; /* from there on; the caller hangs up at the last text */
  bool storySaved;
};

/* One visit on a node of its own: the fixture's BBS and caller, driven from a thread of its own. */
class HangUpVisit : public GameSession {
public:
  void TestBody() override {}

  void Run(const tCase &c) {
    SetUp();
    bReached = bListening && Reach(c);
    if (!bReached) why = Unseen();
    HangUp();
    nCode = ExitCode();
    if (c.storySaved && bReached) storyText = ReadFile(doorDir + "\\data\\story.tsv");
    TearDown();
  }

  bool bReached = false;
  long nCode = -1;
  std::string why, storyText;

private:
  /* The fixture's way to the lobby, without its fatal checks: a thread cannot stop the test. */
  bool ToLobby() {
    const tWay kToLobby[] = {{"N", "Example: |04Sti|01ng|04Ray"},
                             {"Jane\r", "YOUR NAME WILL LOOK LIKE THIS:"},
                             {"Y", "CHOOSE M / F"},
                             {"F", "CHOOSE YOUR CLASS"}};
    if (!Visit(GameExe(), "HOLLOX.exe", "") || !WaitFor("SyncTERM: enable ANSI music in setup.")) return false;
    for (const tWay &step : kToLobby)
      if (!Send(step.keys) || !WaitFor(step.text)) return false;
    return Send("1") && ReachLobby();
  }

  bool Reach(const tCase &c) {
    if (c.toLobby ? !ToLobby() : !Visit(GameExe(), "HOLLOX.exe", "")) return false;
    for (const tWay &step : c.way)
      if ((step.keys[0] != '\0' && !Send(step.keys)) || !WaitFor(step.text)) return false;
    return true;
  }
};

TEST(Door32HangUp, EveryHangUpEndsWithTheCarrierLostLevel) {
  const tCase cases[] = {
      {"drawing the music question", false, {{"", "MUSIC"}}, false},
      {"waiting in the lobby", true, {}, false},
      {"waiting in the hall of fame", true, {{"H", "[S] STORY  [D] DAILY  [I] INTERBBS  [C] LOBBY"}}, false},
      {"at a story stage",
       true,
       {{"S", "[C] CONTINUE     [Q] BACK TO LOBBY"}, {"C", "[3] TRUNK      [4] BOSS   [Q] QUIT"}},
       true},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.where);
    int nNormal = 0;
    for (int nFirst = 0; nFirst < kVisitsPerCase; nFirst += kVisitsAtOnce) {
      std::vector<std::unique_ptr<HangUpVisit>> visits;
      std::vector<std::thread> threads;
      for (int n = 0; n < kVisitsAtOnce; ++n) {
        visits.push_back(std::make_unique<HangUpVisit>());
        HangUpVisit *pVisit = visits.back().get();
        threads.emplace_back([pVisit, &c] { pVisit->Run(c); });
      }
      for (std::thread &thread : threads) thread.join();
      for (int n = 0; n < kVisitsAtOnce; ++n) {
        const HangUpVisit &visit = *visits[n];
        SCOPED_TRACE("visit " + std::to_string(nFirst + n));
        EXPECT_TRUE(visit.bReached) << visit.why;
        EXPECT_EQ(visit.nCode, 1);
        nNormal += visit.nCode == 0;
        /* The new survivor is named "Jane"; the run's score line names her. */
        if (c.storySaved && visit.bReached) {
          EXPECT_NE(visit.storyText.find("\tJane\t"), std::string::npos) << visit.storyText;
        }
      }
    }
    if (nNormal > 0) ADD_FAILURE() << nNormal << " of " << kVisitsPerCase << " hang-ups ended as a normal exit";
  }
}

}  // namespace
