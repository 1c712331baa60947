/*
** gamevisit.cpp - the end-to-end game fixture: visits, the terminal, and the key strategy.
*/
#include "gamevisit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "doorproc.h"

#if !defined(HOLLOX_BIN) || !defined(FAKETIME_LIB) || !defined(ENV_BIN)
#error "HOLLOX_BIN, FAKETIME_LIB and ENV_BIN must name the game, libfaketime and env"
#endif

namespace fs = std::filesystem;

// The name and the user number are handed to the host together in StartHost, so a test that
// expects a user record must use both.
const char kGameCallerName[] = "Jane Doe";
const int kGameUserNumber = 7;

// A steady clock keeps timeouts independent of changes to the system time; only the difference
// between two calls has a meaning.
long long GameNowMs(void) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int Utf8Length(const std::string &text) {
  int n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: C3 A9 is one character,
  // since C3 masks to C0 and A9 to 80.
  for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
  return n;
}

// Counts line ends, so an unfinished last line is left out: "a\nb" gives 1.
int CountLines(const std::string &text) {
  int n = 0;
  for (char ch : text) n += ch == '\n';
  return n;
}

void GameVisit::SetUp() {
  dir = TestMakeTempDir();
  ASSERT_FALSE(dir.empty());
  ASSERT_NO_FATAL_FAILURE(UseGameDirectory(dir + "/game"));
}

// The copy does not overwrite, so a directory that already holds HOLLOX makes this fail. TearDown
// removes only what lies below dir.
void GameVisit::UseGameDirectory(const std::string &path) {
  game = path;
  std::error_code error;
  fs::create_directories(game, error);
  ASSERT_FALSE(error) << error.message();
  /* The game makes its own directory current, so it must run from a copy in the game directory. */
  fs::copy_file(HOLLOX_BIN, game + "/HOLLOX", error);
  ASSERT_FALSE(error) << error.message();
}

// The visit ends first so that its processes are stopped before their files go. The removal error
// is dropped, so leftovers do not fail a test.
void GameVisit::TearDown() {
  EndVisit();
  std::error_code error;
  fs::remove_all(dir, error);
}

// HostRunKill must come before the reset of host, which would otherwise lose the process id and
// the pipe to close. Only the current line is released; one parked in a tLine by SwapLine stays
// with the test.
void GameVisit::EndVisit() {
  if (caller >= 0) CallerHangUp(caller);
  caller = -1;
  HostRunKill(&host);
  host = tHostRun();
  DoorKill(door);
  door = 0;
  VtScreenFree(screen);
  screen = nullptr;
  closed = false;
  exhausted = false;
}

std::vector<std::string> GameVisit::ClockedGame(const std::string &when) {
  return {ENV_BIN, "TZ=UTC", "LD_PRELOAD=" FAKETIME_LIB, "FAKETIME=@" + when, game + "/HOLLOX"};
}

// The old visit has to end first, because StartHost and Connect overwrite the handles it still
// owns.
void GameVisit::Visit(const std::string &when, const std::string &name) {
  EndVisit();
  ASSERT_NO_FATAL_FAILURE(StartHost(when, name, 1, true));
  ASSERT_NO_FATAL_FAILURE(Connect());
}

// Port 0 lets the system pick a free port, which HostRunStart reads back from the host's output.
// What follows "--" is the door's command line, so hostOptions go before it and doorOptions after
// the game's path.
void GameVisit::StartHost(const std::string &when, const std::string &name, int nNodes, bool bOnce) {
  std::vector<std::string> args = {"--port", "0", "--nodes", std::to_string(nNodes), "--work-dir",
                                   dir + "/nodes", "--cwd", game};
  if (bOnce) args.push_back("--once");
  args.insert(args.end(), hostOptions.begin(), hostOptions.end());
  args.insert(args.end(), {"--name", name, "--user-number", std::to_string(kGameUserNumber), "--"});
  for (const std::string &arg : ClockedGame(when)) args.push_back(arg);
  args.insert(args.end(), doorOptions.begin(), doorOptions.end());
  ASSERT_TRUE(HostRunStart(&host, args)) << host.output;
}

// Overwrites caller and screen without releasing them, so the current line must be empty: after
// EndVisit, or after SwapLine has brought in an unused tLine.
void GameVisit::Connect() {
  screen = VtScreenNew();
  closed = false;
  caller = CallerConnect(host.nPort);
  ASSERT_GE(caller, 0);
}

// Swapping rather than copying leaves each socket and screen with one owner. The exhausted flag is
// not part of a line.
void GameVisit::SwapLine(tLine *pOther) {
  std::swap(caller, pOther->caller);
  std::swap(screen, pOther->screen);
  std::swap(closed, pOther->closed);
}

void GameVisit::VisitToLobby(const std::string &when, const std::string &dateLine, const char *classKey) {
  ASSERT_NO_FATAL_FAILURE(Visit(when));
  ASSERT_NO_FATAL_FAILURE(MakeSurvivorToLobby(when, dateLine, classKey));
}

// Each key is sent only after the screen that asks for it has appeared, so a failed step names the
// place where the dialogue stopped.
void GameVisit::MakeSurvivorToLobby(const std::string &when, const std::string &dateLine, const char *classKey) {
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs)) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendAndWait("N", 17, 3, ">"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("|12Jane\r", 13, 3, "[Y] YES"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("Y", 6, 3, "CHOOSE M / F"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("F", 13, 3, "[5] MEDIUM"));
  // Characters 5 and 6 of when are the month: "2025-10-31" gives "10". A text shorter than 5
  // characters would make compare throw.
  if (when.compare(5, 2, "10") == 0) {
    ASSERT_NO_FATAL_FAILURE(SendAndWait(classKey, 11, 3, "[G] GO STRAIGHT TO THE LOBBY"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("G", 19, 3, dateLine));
  } else {
    ASSERT_NO_FATAL_FAILURE(SendAndWait(classKey, 19, 3, dateLine));
  }
}

// The screen is compared before anything is read, so text already there succeeds at once, even on
// a closed line. Reads are cut into slices of at most 100 ms.
bool GameVisit::WaitText(int row, int column, const std::string &text, int nMs) {
  long long nEnd = GameNowMs() + nMs;
  while (VtScreenText(screen, row, column, Utf8Length(text)) != text) {
    long long nLeft = nEnd - GameNowMs();
    if (closed || nLeft <= 0) return false;
    ReadSome((int)(nLeft < 100 ? nLeft : 100));
  }
  return true;
}

// Once set, closed stays set until EndVisit, Connect or SwapLine changes it, and the waiting loops
// rely on it to stop early.
void GameVisit::ReadSome(int nMs) {
  std::string piece;
  if (!CallerReadSome(caller, nMs, &piece)) closed = true;
  VtScreenFeed(screen, piece);
}

bool GameVisit::ReadToClose(int nMs) {
  long long nEnd = GameNowMs() + nMs;
  while (!closed && GameNowMs() < nEnd) ReadSome(100);
  return closed;
}

void GameVisit::Send(const std::string &keys) { ASSERT_TRUE(CallerSend(caller, keys)); }

// WaitText also accepts what was on the screen before the keys, so choose a text that the previous
// screen does not show at that place.
void GameVisit::SendAndWait(const std::string &keys, int row, int column, const std::string &text) {
  ASSERT_NO_FATAL_FAILURE(Send(keys));
  ASSERT_TRUE(WaitText(row, column, text)) << "after \"" << keys << "\" no \"" << text << "\"\n" << Dump();
}

// Empty keys make a step that only waits, and an empty text one that only sends.
void GameVisit::Walk(const std::vector<tStep> &steps) {
  for (const tStep &step : steps) {
    if (step.keys[0] != '\0') {
      ASSERT_NO_FATAL_FAILURE(Send(step.keys));
    }
    if (step.text[0] == '\0') continue;
    ASSERT_TRUE(WaitText(step.row, step.column, step.text))
        << "after \"" << step.keys << "\" no \"" << step.text << "\" at row " << step.row << "\n"
        << Dump();
  }
}

void GameVisit::TypeScript(const std::string &keys) {
  /* Well under the kit's 256-key input queue, so no key typed ahead is lost. */
  const size_t kPiece = 32;
  // A script of 70 keys goes out as 32, 32 and 6; a closed line ends the typing without a failure.
  for (size_t at = 0; at < keys.size() && !closed; at += kPiece) {
    size_t nRawBefore = VtScreenRaw(screen).size();
    ASSERT_NO_FATAL_FAILURE(Send(keys.substr(at, kPiece)));
    long long nEnd = GameNowMs() + kGameWaitMs, nLastByte = GameNowMs();
    while (!closed && GameNowMs() < nEnd) {
      size_t nBefore = VtScreenRaw(screen).size();
      ReadSome(50);
      if (VtScreenRaw(screen).size() != nBefore) nLastByte = GameNowMs();
      // Silence counts only after the piece has brought some answer; without one the loop runs to
      // kGameWaitMs and the next piece is sent anyway.
      if (VtScreenRaw(screen).size() != nRawBefore && GameNowMs() - nLastByte >= kGameQuietMs) break;
    }
  }
}

std::string GameVisit::Dump() { return VtScreenDump(screen); }

std::string GameVisit::SideText(int row, int column) {
  // Column 46 is included, so column 3 asks for 44 characters.
  std::string text = VtScreenText(screen, row, column, 46 - column + 1);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Rows are searched one by one, so a text that wraps onto the next row is not found.
bool GameVisit::ScreenHas(const std::string &text) {
  for (int r = 1; r <= kVtRows; ++r)
    if (VtScreenText(screen, r, 1).find(text) != std::string::npos) return true;
  return false;
}

bool GameVisit::Shows(int row, int column, const std::string &text) {
  return VtScreenText(screen, row, column, Utf8Length(text)) == text;
}

// The first match wins, so the order matters where a screen fits several tests. A screen still
// half drawn may give kNone, and WaitScreen then reads on.
eScreen GameVisit::Classify() {
  if (Shows(1, 42, "THE NIGHT IS YOURS") || Shows(1, 42, "THE GUARDIANS WIN")) return eScreen::kEnd;
  if (Shows(1, 42, "DAILY UNAVAILABLE")) return eScreen::kUnavailable;
  /* The finale's last screen (dawn) waits for a continue like any other. */
  if (Shows(23, 4, "[C] CONTINUE")) return eScreen::kPrompt;
  if (Shows(1, 42, "HALLOWEEN - ")) return eScreen::kFinale;
  if (Shows(16, 3, "CHOOSE 1 / 2 / 3")) return eScreen::kSeal;
  if (Shows(12, 3, "[4] SPECIAL")) return eScreen::kFight;
  if (ScreenHas("[4] BOSS")) return eScreen::kStage;
  if (Shows(15, 3, "[2] TAKE THE SAFER ROUTE") || Shows(15, 3, "[2] TAKE A SAFER ROUTE")) return eScreen::kMission;
  if (ScreenHas("[2] REST")) return eScreen::kShadow;
  return eScreen::kNone;
}

/* New bytes since nRawBefore and then a quiet spell (animations pause for less between frames). */
eScreen GameVisit::WaitScreen(size_t nRawBefore, int nMs) {
  long long nEnd = GameNowMs() + nMs, nLastByte = GameNowMs();
  while (!closed && GameNowMs() < nEnd) {
    size_t nBefore = VtScreenRaw(screen).size();
    ReadSome(50);
    if (VtScreenRaw(screen).size() != nBefore) nLastByte = GameNowMs();
    // Both conditions are needed: without new bytes the old screen would be classified again, and
    // without the quiet spell a partly drawn one could be. If the line closes before the spell is
    // over, the result is kNone.
    if (VtScreenRaw(screen).size() == nRawBefore || GameNowMs() - nLastByte < kGameQuietMs) continue;
    eScreen seen = Classify();
    if (seen != eScreen::kNone) return seen;
  }
  return eScreen::kNone;
}

bool GameVisit::StatusLine(int *pnStage, int *pnScore, int *pnCoins) {
  char szName[16] = "";
  const std::string status = VtScreenText(screen, 22, 3);
  /* The labels may be shortened ("STG", "PTS") when the numbers grow long. */
  return sscanf(status.c_str(), "%*s %d/8 %*s %d %15s %d", pnStage, pnScore, szName, pnCoins) == 4;
}

int GameVisit::Coins() {
  int nStage = 0, nScore = 0, nCoins = -1;
  return StatusLine(&nStage, &nScore, &nCoins) ? nCoins : -1;
}

// A fight key can clear exhausted, so call this once for each key really sent. An empty key, as
// for kUnavailable, makes PlayToEnd fail.
std::string GameVisit::KeyFor(eScreen seen) {
  switch (seen) {
  case eScreen::kPrompt: return "C";
  case eScreen::kStage: return "4";
  case eScreen::kMission:
  case eScreen::kShadow: return "2";
  case eScreen::kFinale: return "1";
  case eScreen::kSeal: return "1";
  case eScreen::kFight:
    /* The strongest action the survivor can pay for: a throw, a strike, or a taunt to rest. */
    if (Coins() >= 3) return "2";
    // Unreadable coins are -1 and so end up here too. After a refused "1", one "5" is sent and
    // then "1" is tried again.
    if (!exhausted) return "1";
    exhausted = false;
    return "5";
  default: return "";
  }
}

void GameVisit::PlayToEnd() {
  long long nEnd = GameNowMs() + kGameRunMs;
  eScreen seen = WaitScreen(0);
  while (seen != eScreen::kEnd) {
    ASSERT_NE(seen, eScreen::kNone) << "no known screen\n" << Dump();
    ASSERT_LT(GameNowMs(), nEnd) << "the run did not end\n" << Dump();
    const std::string key = KeyFor(seen);
    ASSERT_FALSE(key.empty()) << Dump();
    // Taken before the key is sent, so that the whole answer counts as new.
    size_t nRawBefore = VtScreenRaw(screen).size();
    ASSERT_NO_FATAL_FAILURE(Send(key));
    seen = WaitScreen(nRawBefore);
    // The raw bytes are searched because the message may be drawn over by now; starting at
    // nRawBefore leaves out earlier refusals.
    if (key == "1" && VtScreenRaw(screen).find("TOO EXHAUSTED", nRawBefore) != std::string::npos)
      exhausted = true;
  }
}

// The result of the first wait is ignored on purpose: if the saved line is missing, the checks
// below report it with a dump.
void GameVisit::ReadEndScreen(int *pnScore, int *pnStage) {
  /* The saved line is drawn below the score; on a busy host the score row can show well before it. */
  WaitText(12, 6, "Your score was saved. The harvest remembers.");
  const std::string line = VtScreenText(screen, 9, 6);
  ASSERT_EQ(sscanf(line.c_str(), "FINAL SCORE: %d    BOSS REACHED: %d/8", pnScore, pnStage), 2) << Dump();
  /* The end screen draws no art, so the line is whole. */
  EXPECT_EQ(VtScreenText(screen, 12, 6), "Your score was saved. The harvest remembers.") << Dump();
  EXPECT_EQ(VtScreenColour(screen, 12, 6), 11);
}

// Needs a host started with bOnce, which ends by itself. Call it once per visit, as
// HostRunWaitExit returns 0 for a host already collected.
int GameVisit::ErrorLevel() {
  const std::string report = "node 1: door exited with error level ";
  int nHostCode = -1;
  EXPECT_TRUE(HostRunWaitExit(&host, kGameWaitMs, &nHostCode)) << host.output;
  size_t at = host.output.find(report);
  if (at == std::string::npos) return -1;
  int nLevel = atoi(host.output.c_str() + at + report.size());
  EXPECT_EQ(nHostCode, nLevel) << host.output;
  return nLevel;
}

// A missing file reads as empty text, just like an empty one.
std::string GameVisit::Data(const std::string &name) { return TestReadFile(game + "/data/" + name); }
