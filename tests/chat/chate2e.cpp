/*
** chate2e.cpp - hub processes and whole visits for the chat's end-to-end tests and benchmark.
*/
#include "chate2e.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "doorproc.h"
#include "hostrun.h"

#include "chattest.h"

#if !defined(HOLLOX_BIN) || !defined(ENV_BIN) || !defined(TESTHUB_PY) || !defined(HOLLOXHUB_PY)
#error "HOLLOX_BIN, ENV_BIN, TESTHUB_PY and HOLLOXHUB_PY must name the game, env and the two hub starters"
#endif

namespace fs = std::filesystem;

// Runs a hub and the game as child processes and plays the caller against them, with the game's
// output fed into a terminal screen that the checks read. The order is tChatHub::Start, which
// finds the hub's url, then Register and ChatE2EMakeBbs with the same name and secret, then
// ChatE2EEnter and ChatE2EOpenRoom on one tChatVisit. HOLLOX_TEST_HUB_SERVER decides which hub
// program is started and how it is spoken to. The clock is steady, so a change of the system time
// does not move the start deadline.
long long ChatE2ENowMs(void) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/* HOLLOX-HUB when HOLLOX_TEST_HUB_SERVER names it, else null (the test hub). */
static const char *real_hub(void) {
  const char *psz = getenv("HOLLOX_TEST_HUB_SERVER");
  // An empty variable counts as unset.
  return psz != nullptr && *psz ? psz : nullptr;
}

/* Runs a command to its end in dir; true when it exits with 0. */
static bool run_to_end(const std::vector<std::string> &args, const std::string &dir) {
  int hUnused = -1, hKept = -1;
  if (!DoorConnectionPair(&hKept, &hUnused)) return false;
  int nProcess = DoorStart(args, dir, hUnused);
  CallerHangUp(hKept);
  int nCode = -1;
  // A failed start, a failed wait and a nonzero exit code all give false; the process number is
  // tested before anything waits on it.
  return nProcess > 0 && DoorWaitExit(nProcess, 30000, &nCode) && nCode == 0;
}

bool tChatHub::Start(const std::vector<std::string> &options) {
  std::error_code error;
  fs::create_directories(state, error);
  // The url file of an earlier run has to go first, or the loop below would take the old address
  // for the new hub's answer.
  fs::remove(state + "/url", error);
  if (real_hub() && !options.empty()) return false;
  std::vector<std::string> args = {ENV_BIN, "python3", real_hub() ? HOLLOXHUB_PY : TESTHUB_PY};
  if (real_hub()) args.push_back("serve");
  for (const std::string &arg : {std::string("--state"), state, std::string("--ca"), ca, std::string("--port"),
                                 std::to_string(port)})
    args.push_back(arg);
  args.insert(args.end(), options.begin(), options.end());
  /* The starter hands a connection end to its child; the hub has no use for it. */
  int hUnused = -1, hKept = -1;
  if (!DoorConnectionPair(&hKept, &hUnused)) return false;
  pid = DoorStart(args, state, hUnused);
  CallerHangUp(hKept);
  // The hub has 20 seconds to write its url file, looked at every 50 ms; a process that did not
  // start skips the loop.
  for (long long nEnd = ChatE2ENowMs() + 20000; pid > 0 && ChatE2ENowMs() < nEnd;) {
    url = TestReadFile(state + "/url");
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    if (!url.empty()) {
      // The port is what follows the last colon, so a url ending in ":8443" gives 8443. Kept in
      // the struct, it is what the next Start asks for.
      port = atoi(url.substr(url.rfind(':') + 1).c_str());
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// There is no destructor, so the owner has to call this, also after a Start that timed out, which
// leaves pid set.
void tChatHub::Stop() {
  DoorKill(pid);
  pid = 0;
}

/* HOLLOX-HUB has no test endpoints: its operator's commands enter the BBS and list the chat. */
bool tChatHub::Register(const std::string &bbs, const std::string &secret) {
  if (!real_hub()) return ChatTestRegister(url, bbs, secret);
  // The shell receives the secret, the program, the state directory and the BBS as $1 to $4,
  // outside the script text, so spaces or quotes in them need no escaping. The secret reaches the
  // admin command on its standard input; the database path is read from the file "db" in the state
  // directory.
  return run_to_end({ENV_BIN, "sh", "-c", "printf '%s\\n' \"$1\" | \"$2\" admin --db \"$(cat \"$3/db\")\" add \"$4\"",
                     "sh", secret, real_hub(), state, bbs},
                    state);
}

bool tChatHub::StoredChat(std::string *pText) {
  if (!real_hub()) return ChatTestRequest(url + "/_test/chat", nullptr, pText) == 200;
  // run_to_end reports only success, so the listing travels through a file that each call
  // overwrites.
  std::string out = state + "/messages.txt";
  if (!run_to_end({ENV_BIN, "sh", "-c", "\"$1\" admin --db \"$(cat \"$2/db\")\" messages > \"$3\"", "sh",
                   real_hub(), state, out},
                  state))
    return false;
  *pText = TestReadFile(out);
  return true;
}

tChatVisit::tChatVisit() : screen(VtScreenNew()) {}

// A visit that never connected still has caller -1 and has nothing to hang up.
tChatVisit::~tChatVisit() {
  if (caller >= 0) CallerHangUp(caller);
  DoorKill(pid);
  VtScreenFree(screen);
}

// A failed read marks the visit closed, which makes WaitFor stop reading; whatever arrived in
// piece is still put on the screen.
void tChatVisit::ReadSome(int nMs) {
  std::string piece;
  if (!CallerReadSome(caller, nMs, &piece)) closed = true;
  VtScreenFeed(screen, piece);
}

// Only as many columns as the text is long are compared, so what follows it on the row does not
// matter.
bool tChatVisit::WaitText(int row, int column, const std::string &text, int nMs) {
  return WaitFor([&] { return VtScreenText(screen, row, column, (int)text.size()) == text; }, nMs);
}

// Rows count from 1, which leaves 0 free for "not found"; the topmost match wins.
int tChatVisit::RowWith(const std::string &text) const {
  for (int row = 1; row <= kVtRows; ++row)
    if (VtScreenText(screen, row, 1).find(text) != std::string::npos) return row;
  return 0;
}

// A row that holds the text twice still counts once.
int tChatVisit::CountRowsWith(const std::string &text) const {
  int n = 0;
  for (int row = 1; row <= kVtRows; ++row) n += VtScreenText(screen, row, 1).find(text) != std::string::npos;
  return n;
}

bool tChatVisit::Send(const std::string &keys) { return CallerSend(caller, keys) == 1; }

std::string tChatVisit::Dump() const { return VtScreenDump(screen); }

static bool write_text(const std::string &path, const std::string &text) {
  FILE *pFile = fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  bool bOk = fputs(text.c_str(), pFile) >= 0;
  // Buffered bytes may reach the disk only in fclose, so its result counts too; it stands first so
  // that the file is closed even after a failed fputs.
  return fclose(pFile) == 0 && bOk;
}

// The strings enter the JSON unescaped, so they must hold no quotes or backslashes. Without an
// overwrite option copy_file fails on an existing HOLLOX, so a game directory can be made only
// once.
bool ChatE2EMakeBbs(const std::string &game, const std::string &name, const std::string &secret,
                    const std::string &hubUrl) {
  std::error_code error;
  fs::create_directories(game, error);
  /* The game makes its own directory current, so it runs from a copy in the game directory. */
  if (error || !fs::copy_file(HOLLOX_BIN, game + "/HOLLOX", error)) return false;
  return write_text(game + "/chat.json", "{\"enabled\":true,\"bbs\":\"" + name + "\",\"secret\":\"" + secret +
                                             "\",\"url\":\"" + hubUrl + "\"}\n");
}

/* Waits for a text, or says what the screen showed instead. */
static bool expect_text(tChatVisit *pVisit, int row, int column, const std::string &text, std::string *pWhy) {
  if (pVisit->WaitText(row, column, text)) return true;
  *pWhy = "no \"" + text + "\" at row " + std::to_string(row) + "\n" + pVisit->Dump();
  return false;
}

bool ChatE2EEnter(tChatVisit *pVisit, const std::string &game, const std::string &ca, const std::string &caller,
                  int nColumns, std::string *pWhy) {
  int hDoor = -1;
  if (!DoorConnectionPair(&pVisit->caller, &hDoor)) {
    *pWhy = "no loopback connection";
    return false;
  }
  // The position of a line gives its meaning: the third is the socket number, the sixth the screen
  // width. The empty eleventh must stay, or the lines after it would move up.
  const std::string lines[] = {"1.0", "socket", std::to_string(hDoor), caller, "e2e:" + caller,
                               std::to_string(nColumns), "24", "Y", "N", "1.0", "", "IBM437", "en-US",
                               "Terminal", "Chat Test BBS", "The Sysop", "10", "1", "N"};
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  std::string drop = game + "/BBSDEV.DRP";
  if (!write_text(drop, text)) {
    *pWhy = "cannot write " + drop;
    return false;
  }
  // env sets these variables for this child alone, so visits with different drop files do not
  // disturb each other.
  pVisit->pid = DoorStart({ENV_BIN, "BBSDEV_DRP=" + drop, "SSL_CERT_FILE=" + ca + "/ca.pem", "TZ=UTC",
                           game + "/HOLLOX"},
                          game, hDoor);
  if (pVisit->pid <= 0) {
    *pWhy = "HOLLOX did not start";
    return false;
  }
  // A key goes out only once its question is on the screen, and the chain ends at the first step
  // that fails.
  if (!expect_text(pVisit, 14, 3, "SyncTERM: enable ANSI music in setup.", pWhy) || !pVisit->Send("N") ||
      !expect_text(pVisit, 17, 3, ">", pWhy) || !pVisit->Send(caller + "\r") ||
      !expect_text(pVisit, 13, 3, "[Y] YES, KEEP IT", pWhy) || !pVisit->Send("y") ||
      !expect_text(pVisit, 6, 3, "CHOOSE M / F", pWhy) || !pVisit->Send("M") ||
      !expect_text(pVisit, 13, 3, "[5] MEDIUM", pWhy) || !pVisit->Send("1"))
    return false;
  /* October opens with a welcome that asks first. */
  bool bLobby = pVisit->WaitFor(
      [&] {
        // This runs at every check, so "G" may go out again while the welcome is still shown. The
        // widths 28 and 17 are the lengths of the two texts.
        if (VtScreenText(pVisit->screen, 11, 3, 28) == "[G] GO STRAIGHT TO THE LOBBY") pVisit->Send("G");
        return VtScreenText(pVisit->screen, 17, 3, 17) == "[Q] RETURN TO BBS";
      },
      10000);
  if (!bLobby) *pWhy = "no lobby\n" + pVisit->Dump();
  return bLobby;
}

// The key is sent without a wait, so the lobby must already be on the screen.
bool ChatE2EOpenRoom(tChatVisit *pVisit, std::string *pWhy) {
  return pVisit->Send("c") && expect_text(pVisit, 1, 1, "Q-FEN SHARED GAME LOBBY", pWhy) &&
         expect_text(pVisit, 3, 1, "Enter sends | /who shows counts | /quit or Esc returns to game", pWhy);
}
