/*
** gamevisit.h - the fixture of the end-to-end game tests: a game directory with its own copy of
** HOLLOX, visits through the local BBS host with the game's clock set by libfaketime, the caller's
** 80x25 terminal, and a simple key strategy that plays a run to its end screen by reading it.
**
** The test program must define HOLLOX_BIN, FAKETIME_LIB and ENV_BIN (see CMakeLists.txt).
*/
#ifndef GAMEVISIT_H
#define GAMEVISIT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostrun.h"
#include "vtscreen.h"

enum {
  kGameFirstScreenMs = 5000, /* the first screen of a visit */
  kGameWaitMs = 10000,       /* any later screen, or the end of the visit */
  kGameQuietMs = 300,        /* a screen counts as drawn after this long without bytes */
  kGameRunMs = 180000        /* a whole campaign, fights included */
};

extern const char kGameCallerName[]; /* "Jane Doe", user record 7 */
extern const int kGameUserNumber;

long long GameNowMs(void);
/* Characters, not bytes, of a UTF-8 text. */
int Utf8Length(const std::string &text);
int CountLines(const std::string &text);

/* One step of a caller's way through the screens: keys sent, then a text awaited at a place. */
struct tStep {
  const char *keys;
  int row, column;
  const char *text;
};

/* What the caller is looking at, as far as the key strategy cares. */
enum class eScreen { kNone, kEnd, kPrompt, kFight, kStage, kMission, kShadow, kSeal, kUnavailable, kFinale };

class GameVisit : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  /* Makes path the game directory, with its own copy of the game (as on another BBS). */
  void UseGameDirectory(const std::string &path);
  /* Hangs up, stops the host and forgets the screen, ready for another visit. */
  void EndVisit();
  /* The door command in front of the game: its clock stands at when (UTC) and runs from there. */
  std::vector<std::string> ClockedGame(const std::string &when);
  /* A new visit through the host (node work directory nodes): the caller name on the drop file. */
  void Visit(const std::string &when, const std::string &name = kGameCallerName);
  /* The host alone, for nNodes callers; with bOnce it ends after its first caller left. */
  void StartHost(const std::string &when, const std::string &name, int nNodes, bool bOnce);
  /* A caller connects to the running host, on a fresh terminal. */
  void Connect();
  /* The current caller's line and terminal, to switch between callers on several nodes. */
  struct tLine {
    int caller = -1;
    tVtScreen *screen = nullptr;
    bool closed = false;
  };
  void SwapLine(tLine *pOther);
  /*
  ** A visit of a new caller up to the lobby: silent, handle "|12Jane", the class key (1 CARVER ...).
  ** In October the welcome's "G" goes straight on. dateLine is awaited on the lobby's date row.
  */
  void VisitToLobby(const std::string &when, const std::string &dateLine, const char *classKey = "1");
  /* The same on the current line, which is already connected. */
  void MakeSurvivorToLobby(const std::string &when, const std::string &dateLine, const char *classKey = "1");

  /* Reads until the screen shows text at (row, column). */
  bool WaitText(int row, int column, const std::string &text, int nMs = kGameWaitMs);
  void ReadSome(int nMs);
  /* Reads until the door closes the connection. */
  bool ReadToClose(int nMs = kGameWaitMs);
  void Send(const std::string &keys);
  void SendAndWait(const std::string &keys, int row, int column, const std::string &text);
  /* Sends each step's keys and waits for its text. */
  void Walk(const std::vector<tStep> &steps);
  /* Types a key script ahead in small pieces, each once the door has gone quiet on the last. */
  void TypeScript(const std::string &keys);

  std::string Dump();
  /* A row's text left of the art panel (columns nColumn to 46), trailing blanks dropped. */
  std::string SideText(int row, int column = 3);
  bool ScreenHas(const std::string &text);
  bool Shows(int row, int column, const std::string &text);

  eScreen Classify();
  /* Waits for a screen the strategy knows, fully drawn after nRawBefore bytes of the visit. */
  eScreen WaitScreen(size_t nRawBefore, int nMs = kGameWaitMs);
  /* The stage, score and coins of the status line; false when it is not on the screen. */
  bool StatusLine(int *pnStage, int *pnScore, int *pnCoins);
  /* The coins on the status line, or -1. */
  int Coins();
  /* The key the strategy presses on a screen: C, the boss, the safe way, rest, a fight key. */
  std::string KeyFor(eScreen seen);
  /* Plays on from the current screen until the end screen. */
  void PlayToEnd();
  /* The end screen's "FINAL SCORE: s    BOSS REACHED: b/8", and the saved line beside the art. */
  void ReadEndScreen(int *pnScore, int *pnStage);

  /* The error level the host reports for the door, or -1; the host (--once) ends with it too. */
  int ErrorLevel();
  std::string Data(const std::string &name);

  std::string dir, game;
  std::vector<std::string> hostOptions; /* more host options for the next visit, e.g. --emulation 0 */
  std::vector<std::string> doorOptions = {"-D", "{dropfile}"}; /* the door's own, after the program */
  tHostRun host;
  int caller = -1;
  int door = 0;
  bool closed = false;
  bool exhausted = false;
  tVtScreen *screen = nullptr;
};

#endif
