/*
** However the door meets a caller who is gone, the session ends as a lost carrier: error level 1,
** "Carrier lost, exiting door" as the door log's last line, and the program's before-exit hook run
** once with that reason. The table crosses the lines a BBS hands over (a socket; a serial line,
** played by a pseudo-terminal whose modem lines cannot be read; DOOR32.DLL) with the places where
** the loss is met first: the kernel in a key wait, a screen being sent, the program's own carrier
** test, and the program's normal exit. Each case runs in a child process, whose end is the kit's.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ODKrnl.h"
#include "doorkit.h"
#include "kitsession.h"
#include "testpty.h"
#include "testwait.h"

namespace {

enum class eLine { kSocket, kSerial, kDoor32 };
enum class eWay { kKeyWait, kDrawing, kStalledWrite, kCarrierTest, kNormalExit };

/* Where the child writes its log and hook notes: names the parent works out the same way. */
std::string logPath, notesPath;

void NoteHook(void) {
  FILE *pFile = fopen(notesPath.c_str(), "a");
  if (pFile == nullptr) return;
  fprintf(pFile, "hook reason %d\n", (int)btExitReason);
  fclose(pFile);
}

/* The caller's end, whatever the line. */
struct tCaller {
  tTestSocket socket = 0;
  int nPty = -1;
  void HangUp() {
    if (nPty >= 0) TestPtyClose(nPty);
    else TestSocketClose(socket);
  }
};

/* A DOOR32.SYS handing the kit a line: comm type 1 (serial) with the handle, 0 to open DOOR32.DLL. */
void StartFromDoor32Sys(uintptr_t hLine) {
  std::string dir = TestKitTempDir();
  Require(!dir.empty(), 80);
  std::string path = (std::filesystem::path(dir) / "door32.sys").string();
  Require(TestKitWriteFile(path, "1\n" + std::to_string((unsigned long long)hLine) +
                                     "\n38400\nHOLLOX test host\n1\nTest Caller\nTest Caller\n10\n60\n1\n1\n"),
          81);
  Require(path.size() < sizeof od_control.drop_file_path, 82);
  strcpy(od_control.drop_file_path, path.c_str());
  od_control.user_ansi = 1;
  od_init();
  Require(od_control.error_code == ERR_NONE, 83);
}

tCaller StartSession(eLine line) {
  tCaller caller;
  switch (line) {
    case eLine::kSocket:
      Require(TestKitStartSocketSession() == 1, 84);
      caller.socket = TestKitPeer();
      break;
    case eLine::kSerial: {
      int nLine = -1;
      Require(TestPtyOpen(&nLine, &caller.nPty) == 1, 85);
      StartFromDoor32Sys((uintptr_t)nLine);
      break;
    }
    case eLine::kDoor32: {
      tTestSocket listener = 0;
      int nPort = 0;
      Require(TestListenOpen(&listener, &nPort) == 1, 86);
      Require(TestSetEnv("HOLLOX_DOOR32_PORT", std::to_string(nPort).c_str()) == 1, 87);
      StartFromDoor32Sys(0);
      Require(od_control.com_method == COM_DOOR32, 88);
      Require(TestListenAccept(listener, 5000, &caller.socket) == 1, 89);
      TestSocketClose(listener);
      break;
    }
  }
  od_control.before_exit_hook = NoteHook;
  strcpy(od_control.log_file_name, logPath.c_str());
  Require(od_log_open() == 1, 90);
  return caller;
}

/* The loss reaches the door: the socket's close, the library's offline event. */
void LetTheLossArrive(void) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

void Scenario(eLine line, eWay way) {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::_Exit(92); /* nothing ended the session: a wait that never came back */
  }).detach();
  tCaller caller = StartSession(line);
  if (way == eWay::kStalledWrite) {
    /* The caller stops reading: the door's send waits for room that never comes. */
    TestSocketSetReceiveBuffer(caller.socket, 4096);
  } else {
    caller.HangUp();
  }
  static char szScreen[4001];
  memset(szScreen, '#', sizeof szScreen - 1);
  switch (way) {
    case eWay::kKeyWait:
      for (int i = 0; i < 1000; ++i) od_get_key(1);
      break;
    case eWay::kDrawing:
    case eWay::kStalledWrite:
      /* The kernel is held back: only the sends can meet the loss. */
      for (int i = 0; i < 2000; ++i) {
        ODTimerStart(&RunKernelTimer, 3600000);
        od_disp_str(szScreen);
      }
      break;
    case eWay::kCarrierTest:
      LetTheLossArrive();
      /* The program's way: while the caller is there, go on; then leave normally. */
      for (int i = 0; i < 1000 && od_carrier(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      od_exit(0, 0);
      break;
    case eWay::kNormalExit:
      LetTheLossArrive();
      od_exit(0, 0);
      break;
  }
  exit(91); /* nothing ended the session */
}

/* Whether the log's last event line carries text (the time stamp in front of it aside). */
bool LogEndsWith(const std::string &log, const std::string &text) {
  const std::string tail = "  " + text + "\n";
  return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CarrierLossDeathTest, EveryWayOfMeetingALostCallerEndsAsALostCarrier) {
  const struct {
    const char *what;
    eLine line;
    eWay way;
  } cases[] = {
      {"socket, key wait", eLine::kSocket, eWay::kKeyWait},
      {"socket, drawing", eLine::kSocket, eWay::kDrawing},
      {"socket, a write that stalls", eLine::kSocket, eWay::kStalledWrite},
      {"socket, the program's carrier test", eLine::kSocket, eWay::kCarrierTest},
      {"socket, the program's normal exit", eLine::kSocket, eWay::kNormalExit},
      /* A line without readable modem lines shows the loss only by its reads and writes. */
      {"serial, key wait (end of input)", eLine::kSerial, eWay::kKeyWait},
      {"serial, drawing", eLine::kSerial, eWay::kDrawing},
      {"DOOR32.DLL, key wait", eLine::kDoor32, eWay::kKeyWait},
      {"DOOR32.DLL, drawing", eLine::kDoor32, eWay::kDrawing},
      {"DOOR32.DLL, the program's carrier test", eLine::kDoor32, eWay::kCarrierTest},
      {"DOOR32.DLL, the program's normal exit", eLine::kDoor32, eWay::kNormalExit},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(c.what);
    int nPty = -1, nPeer = -1;
    if (c.line == eLine::kSerial) {
      if (!TestPtyOpen(&nPty, &nPeer)) continue; /* no pseudo-terminals here */
      TestPtyClose(nPty);
      TestPtyClose(nPeer);
    }
    if (c.line == eLine::kDoor32 && !TestPlatformHasDoor32()) continue;
    /* Not in a TestKitTempDir, which the ending child removes. */
    logPath = std::filesystem::absolute("hollox-carrier-" + std::to_string(i) + ".log").string();
    notesPath = std::filesystem::absolute("hollox-carrier-" + std::to_string(i) + ".txt").string();
    remove(logPath.c_str());
    remove(notesPath.c_str());
    EXPECT_EXIT(Scenario(c.line, c.way), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(LogEndsWith(TestKitReadText(logPath), "Carrier lost, exiting door")) << TestKitReadText(logPath);
    EXPECT_EQ(TestKitReadText(notesPath), "hook reason 1\n");
    remove(logPath.c_str());
    remove(notesPath.c_str());
  }
}

} // namespace
