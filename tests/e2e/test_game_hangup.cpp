/*
** A caller who drops the line is reported to the BBS as a hang-up, error level 1, on every screen
** of a visit and whichever part of the door notices it first: a write failing while a screen is
** drawn, the end of input, the kit's carrier check or one of the game's own. Each row of the table
** is many visits at once, each a HOLLOX process of its own on its own connection, hung up the
** moment the awaited text arrives with a plain close (no shutdown first), as a terminal drops the
** line while the door is still sending.
**
** The lines: DOOR32.SYS naming the socket, and CHAIN.TXT with the socket on the command line
** (-SOCKET). The chat room is on a BBS enrolled with a test hub of the test's own. A story run hung
** up at its stage menu keeps its score.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chate2e.h"
#include "chattest.h"
#include "doorproc.h"
#include "gamevisit.h"
#include "hostrun.h"

namespace fs = std::filesystem;

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";
const int kVisitsPerCase = 20;
const int kVisitMs = 20000; /* twenty doors start at once on a shared machine */

enum class eLine { kDoor32Sys, kChainTxt };

/* Keys sent, then a text awaited in what the door sent after the last text found. */
struct tWay {
  const char *keys;
  const char *text;
};

/* A new caller's way from the music question to the lobby: handle "Hx<n>" is typed in between. */
const char kLobby[] = "[Q] RETURN TO BBS";

struct tCase {
  const char *where;
  eLine line;
  bool chat;             /* on a BBS with the shared chat (the game's own clock: the hub's TLS) */
  bool toLobby;          /* make a survivor first and go to the lobby */
  std::vector<tWay> way; /* from there on; the last text is where the caller hangs up */
  bool storySaved;       /* the run in progress is on the story list afterwards */
};

/* One visit: the caller's line and terminal, and how it ended. */
struct tHangUpVisit {
  tChatVisit line;
  size_t nSearchFrom = 0;
  bool reached = false;
  bool ended = false;
  int code = -1;
  std::string why;
};

std::string Ca() {
  const char *psz = getenv("HOLLOX_TEST_CA");
  return psz != nullptr ? psz : "";
}

bool WriteText(const std::string &path, const std::string &text) {
  FILE *pFile = fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  bool bOk = fputs(text.c_str(), pFile) >= 0;
  return fclose(pFile) == 0 && bOk;
}

/* DOOR32.SYS for caller n on a node: a telnet socket (comm type 2) the door inherited. */
std::string Door32Sys(int n, int nNode, int hDoor) {
  return "2\r\n" + std::to_string(hDoor) + "\r\n38400\r\nHOLLOX TEST BBS\r\n" + std::to_string(100 + n) +
         "\r\nCaller " + std::to_string(n) + "\r\nCaller" + std::to_string(n) + "\r\n100\r\n60\r\n1\r\n" +
         std::to_string(nNode) + "\r\n";
}

/* CHAIN.TXT for caller n (ANSI, 38400 bps, an hour left); the socket comes with -SOCKET. */
std::string ChainTxt(int n) {
  const std::string lines[] = {std::to_string(100 + n), "Caller" + std::to_string(n), "Caller " + std::to_string(n),
                               "", "", "M", "0", "12/25/26", "80", "24", "50", "0", "1", "1", "1", "    3600.00",
                               "", "", "", "38400", "2", "", "Secret", "", "", "", "", "", "", "8,N,1"};
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

class GameHangUp : public GameVisit {
protected:
  void TearDown() override {
    chatHub.Stop();
    GameVisit::TearDown();
  }

  /* Reads until text arrives after the last text found; the raw bytes, since put sends a text whole. */
  static bool Await(tHangUpVisit *pVisit, const std::string &text) {
    bool bFound = pVisit->line.WaitFor(
        [&] {
          const std::string &raw = VtScreenRaw(pVisit->line.screen);
          size_t nAt = raw.find(text, pVisit->nSearchFrom);
          if (nAt == std::string::npos) return false;
          pVisit->nSearchFrom = nAt + text.size();
          return true;
        },
        kVisitMs);
    if (!bFound) pVisit->why = "no \"" + text + "\"\n" + pVisit->line.Dump();
    return bFound;
  }

  /* Starts HOLLOX as a BBS does for caller n on the case's line and node. */
  bool StartDoor(tHangUpVisit *pVisit, const tCase &c, int n, int nNode) {
    int hDoor = -1;
    if (!DoorConnectionPair(&pVisit->line.caller, &hDoor)) {
      pVisit->why = "no loopback connection";
      return false;
    }
    std::string node = dir + "/node" + std::to_string(nNode);
    std::error_code error;
    fs::create_directories(node, error);
    std::vector<std::string> args =
        c.chat ? std::vector<std::string>{ENV_BIN, "TZ=UTC", chatGame + "/HOLLOX"} : ClockedGame(kJanuary);
    bool bWritten;
    if (c.line == eLine::kDoor32Sys) {
      bWritten = WriteText(node + "/DOOR32.SYS", Door32Sys(n, nNode, hDoor));
      args.insert(args.end(), {"-D", node + "/DOOR32.SYS"});
    } else {
      bWritten = WriteText(node + "/CHAIN.TXT", ChainTxt(n));
      args.insert(args.end(), {"-D", node + "/CHAIN.TXT", "-SOCKET", std::to_string(hDoor), "-N",
                               std::to_string(nNode)});
    }
    pVisit->line.pid = bWritten ? DoorStart(args, dir, hDoor) : 0;
    if (pVisit->line.pid <= 0) pVisit->why = "HOLLOX did not start";
    return pVisit->line.pid > 0;
  }

  /* Music question, survivor "Hx<n>", lobby. */
  static bool MakeSurvivor(tHangUpVisit *pVisit, int n) {
    const tWay kToLobby[] = {{"", "SyncTERM: enable ANSI music in setup."},
                             {"N", "Example: |04Sti|01ng|04Ray"},
                             {nullptr, "YOUR NAME WILL LOOK LIKE THIS:"},
                             {"Y", "CHOOSE M / F"},
                             {"F", "CHOOSE YOUR CLASS"},
                             {"1", kLobby}};
    for (const tWay &step : kToLobby) {
      std::string keys = step.keys != nullptr ? step.keys : "Hx" + std::to_string(n) + "\r";
      if (!pVisit->line.Send(keys) || !Await(pVisit, step.text)) return false;
    }
    return true;
  }

  bool Reach(tHangUpVisit *pVisit, const tCase &c, int n, int nNode) {
    if (!StartDoor(pVisit, c, n, nNode) || (c.toLobby && !MakeSurvivor(pVisit, n))) return false;
    for (const tWay &step : c.way)
      if (!pVisit->line.Send(step.keys) || !Await(pVisit, step.text)) return false;
    return true;
  }

  /* One visit, run on a thread of its own: reach the place, hang up at once, the door's exit code. */
  void Run(tHangUpVisit *pVisit, const tCase &c, int n, int nNode) {
    pVisit->reached = Reach(pVisit, c, n, nNode);
    CallerHangUp(pVisit->line.caller);
    pVisit->line.caller = -1;
    if (pVisit->line.pid > 0) pVisit->ended = DoorWaitExit(pVisit->line.pid, kVisitMs, &pVisit->code);
    pVisit->line.pid = 0;
  }

  /* The chat room's BBS: a game directory enrolled with a test hub of this test's own. */
  bool StartChat(std::string *pWhy) {
    chatHub.state = dir + "/hub";
    chatHub.ca = Ca();
    if (!chatHub.Start({})) {
      *pWhy = "the test hub did not start";
      return false;
    }
    std::string secret = ChatTestSecret(48);
    chatGame = dir + "/chat bbs";
    if (!ChatTestRegister(chatHub.url, "Chat BBS", secret) ||
        !ChatE2EMakeBbs(chatGame, "Chat BBS", secret, chatHub.url)) {
      *pWhy = "the chat BBS could not be set up";
      return false;
    }
    return true;
  }

  /* The story list's lines that name this handle. */
  int StoryLinesOf(const std::string &handle) {
    std::string text = TestReadFile(game + "/data/story.tsv");
    int nLines = 0;
    for (size_t nAt = text.find("\t" + handle + "\t"); nAt != std::string::npos;
         nAt = text.find("\t" + handle + "\t", nAt + 1))
      ++nLines;
    return nLines;
  }

  tChatHub chatHub;
  std::string chatGame;
};

TEST_F(GameHangUp, EveryHangUpEndsWithTheCarrierLostLevel) {
  const tCase cases[] = {
      {"drawing the music question, DOOR32.SYS", eLine::kDoor32Sys, false, false, {{"", "MUSIC"}}, false},
      {"drawing the music question, CHAIN.TXT -SOCKET", eLine::kChainTxt, false, false, {{"", "MUSIC"}}, false},
      {"waiting in the lobby, DOOR32.SYS", eLine::kDoor32Sys, false, true, {}, false},
      {"waiting in the hall of fame, CHAIN.TXT -SOCKET",
       eLine::kChainTxt,
       false,
       true,
       {{"H", "[S] STORY  [D] DAILY  [I] INTERBBS  [C] LOBBY"}},
       false},
      {"at a story stage, DOOR32.SYS",
       eLine::kDoor32Sys,
       false,
       true,
       {{"S", "[C] CONTINUE     [Q] BACK TO LOBBY"}, {"C", "[3] TRUNK      [4] BOSS   [Q] QUIT"}},
       true},
      {"in the chat room, CHAIN.TXT -SOCKET",
       eLine::kChainTxt,
       true,
       true,
       {{"c", "Enter sends | /who shows counts | /quit or Esc returns to game"}},
       false},
  };
  int nFirstCaller = 0;
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.where);
    if (c.chat) {
      std::string why;
      if (Ca().empty()) {
        ADD_FAILURE() << "no test CA in this run: the chat room case needs the test hub";
        continue;
      }
      ASSERT_TRUE(StartChat(&why)) << why;
    }
    std::error_code error;
    fs::remove(game + "/data/story.tsv", error);
    std::vector<std::unique_ptr<tHangUpVisit>> visits;
    std::vector<std::thread> threads;
    for (int n = 0; n < kVisitsPerCase; ++n) {
      visits.push_back(std::make_unique<tHangUpVisit>());
      tHangUpVisit *pVisit = visits.back().get();
      int nCaller = nFirstCaller + n;
      threads.emplace_back([this, pVisit, &c, nCaller, n] { Run(pVisit, c, nCaller, n + 1); });
    }
    for (std::thread &thread : threads) thread.join();
    int nNormal = 0;
    for (int n = 0; n < kVisitsPerCase; ++n) {
      const tHangUpVisit &visit = *visits[n];
      SCOPED_TRACE("visit " + std::to_string(n));
      EXPECT_TRUE(visit.reached) << visit.why;
      EXPECT_TRUE(visit.ended) << "the door did not end";
      EXPECT_EQ(visit.code, 1);
      nNormal += visit.code == 0;
      if (c.storySaved && visit.reached) {
        EXPECT_EQ(StoryLinesOf("Hx" + std::to_string(nFirstCaller + n)), 1);
      }
    }
    nFirstCaller += kVisitsPerCase;
    if (nNormal > 0) ADD_FAILURE() << nNormal << " of " << kVisitsPerCase << " hang-ups ended as a normal exit";
  }
}

} // namespace
