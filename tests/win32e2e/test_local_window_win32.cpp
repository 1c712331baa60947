/*
** The SysOp's local window as the SysOp meets it, inside a kit session of this process: the title
** and the menu as the window shows them, the toolbar setting kept in the registry, the time box,
** the want-chat title, the status bar, the confirmations of hang-up and exit (answered on the
** question box like a SysOp would), and the local-mode name dialog. A picture of the window is
** kept in the build tree. Needs an X display (ctest runs under xvfb-run from scripts/run-tests).
** Each scenario ends a session, so each runs in a child process.
*/
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "ODFrame.h"
#include "ODFrameRes.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODSync.h"
#include "doorkit.h"
#include "bbsnode.h"
#include "kitsession.h"
#include "testwait.h"

#if !defined(FRAME_PICTURE_DIR) || !defined(TESTDOOR_EXE)
#error "FRAME_PICTURE_DIR must name where the window's picture is kept, TESTDOOR_EXE the test door"
#endif

namespace {

const int kChildPassed = 42;
const int kWaitMs = 10000;

struct tWindowSearch {
  const char *pszClass, *pszTitle;
  DWORD nPid;
  HWND hwndFound;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
  tWindowSearch *pSearch = (tWindowSearch *)lParam;
  char szClass[64] = "", szTitle[128] = "";
  DWORD nOwner = 0;
  GetWindowThreadProcessId(hwnd, &nOwner);
  GetClassNameA(hwnd, szClass, sizeof szClass);
  GetWindowTextA(hwnd, szTitle, sizeof szTitle);
  if (nOwner != pSearch->nPid || strcmp(szClass, pSearch->pszClass) != 0) return TRUE;
  if (pSearch->pszTitle != nullptr && strcmp(szTitle, pSearch->pszTitle) != 0) return TRUE;
  pSearch->hwndFound = hwnd;
  return FALSE;
}

/*
** A top-level window of the class (and title, unless null) owned by process nPid. Other tests
** running at the same time show windows of the same classes and doors of the same name.
*/
HWND FindOwnWindow(const char *pszClass, const char *pszTitle, DWORD nPid = GetCurrentProcessId()) {
  tWindowSearch search = {pszClass, pszTitle, nPid, nullptr};
  EnumWindows(MatchWindow, (LPARAM)&search);
  return search.hwndFound;
}

bool HaveDisplay(void) {
  char szDisplay[128];
  return GetEnvironmentVariableA("DISPLAY", szDisplay, sizeof szDisplay) > 0;
}

/* Polls pfTest (with kernel passes between, so requests are carried out) until it holds. */
template <typename T> bool WaitUntil(T pfTest, int nMs = kWaitMs) {
  return TestPollUntil(pfTest, nMs, [] {
    if (eODLifecycleState == kODLifecycleRunning) od_kernel();
    Sleep(20);
    return true;
  });
}

std::string Text(HWND hwnd) {
  char szText[256] = "";
  GetWindowTextA(hwnd, szText, sizeof szText);
  return szText;
}

std::string MenuText(HMENU hMenu, UINT nItem, UINT nFlags) {
  char szText[128] = "";
  if (GetMenuStringA(hMenu, nItem, szText, sizeof szText, nFlags) == 0) return "<none>";
  return szText;
}

/* A running socket session whose exits return, with the window started for it. */
HWND StartWindow(const char *pszProgram) {
  strcpy(od_control.program_name, pszProgram);
  Require(TestKitStartSocketSession(), 90);
  od_control.no_exit = 1;
  od_kernel();
  Require(ODFrameStart(0, nullptr, 0) == kODFrameStarted, 91);
  HWND hwnd = FindOwnWindow("ODFrame", pszProgram);
  Require(hwnd != nullptr, 92);
  return hwnd;
}

/* The question box the window shows, found by its title, answered with the given button; true
** once the box has gone. */
bool Answer(const char *pszTitle, int nButton, DWORD nPid = GetCurrentProcessId()) {
  HWND hwndBox = nullptr;
  if (!WaitUntil([&] { return (hwndBox = FindOwnWindow("#32770", pszTitle, nPid)) != nullptr; })) return false;
  if (!PostMessageA(hwndBox, WM_COMMAND, MAKEWPARAM(nButton, BN_CLICKED), 0)) return false;
  return WaitUntil([&] { return !IsWindow(hwndBox); });
}

/* Writes a picture of the window as a 24-bit BMP; false when it could not be taken or shows nothing. */
bool SavePicture(HWND hwnd, const std::string &path) {
  RECT Window;
  GetWindowRect(hwnd, &Window);
  int nWidth = Window.right - Window.left, nHeight = Window.bottom - Window.top;
  HDC hdcScreen = GetDC(nullptr);
  HDC hdc = CreateCompatibleDC(hdcScreen);
  HBITMAP hBitmap = CreateCompatibleBitmap(hdcScreen, nWidth, nHeight);
  HGDIOBJ hOld = SelectObject(hdc, hBitmap);
  /* Copied off the display, as the SysOp sees it. */
  SetForegroundWindow(hwnd);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(200);
  BOOL bPrinted = BitBlt(hdc, 0, 0, nWidth, nHeight, hdcScreen, Window.left, Window.top, SRCCOPY);
  SelectObject(hdc, hOld);
  BITMAPINFOHEADER Info;
  ZeroMemory(&Info, sizeof Info);
  Info.biSize = sizeof Info;
  Info.biWidth = nWidth;
  Info.biHeight = nHeight;
  Info.biPlanes = 1;
  Info.biBitCount = 24;
  DWORD nRow = ((DWORD)nWidth * 3 + 3) & ~3u;
  std::string pixels(nRow * (DWORD)nHeight, '\0');
  int nRows = GetDIBits(hdc, hBitmap, 0, (UINT)nHeight, pixels.data(), (BITMAPINFO *)&Info, DIB_RGB_COLORS);
  DeleteObject(hBitmap);
  DeleteDC(hdc);
  ReleaseDC(nullptr, hdcScreen);
  if (!bPrinted || nRows != nHeight) return false;
  /* A window that was drawn at all has its frame, menu, bars and text in several colours. */
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 <= pixels.size() && colours.size() < 8; i += 3)
    colours.insert((uint32_t)(uint8_t)pixels[i] | (uint32_t)(uint8_t)pixels[i + 1] << 8 |
                   (uint32_t)(uint8_t)pixels[i + 2] << 16);
  if (colours.size() < 8) return false;
  BITMAPFILEHEADER File;
  ZeroMemory(&File, sizeof File);
  File.bfType = 0x4D42;
  File.bfOffBits = sizeof File + sizeof Info;
  File.bfSize = File.bfOffBits + (DWORD)pixels.size();
  FILE *pFile = fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  bool bOk = fwrite(&File, sizeof File, 1, pFile) == 1 && fwrite(&Info, sizeof Info, 1, pFile) == 1 &&
             fwrite(pixels.data(), 1, pixels.size(), pFile) == pixels.size();
  return fclose(pFile) == 0 && bOk;
}

HWND ChildOfClass(HWND hwndParent, const char *pszClass) { return FindWindowExA(hwndParent, nullptr, pszClass, nullptr); }

/* ---- the window during a session ---- */

void WindowScenario(void) {
  Require(ODFrameWriteSetting("ToolBarOn", 0) == 1, 1);
  Require(ODFrameWriteSetting("StatusBarOn", 1) == 1, 2);
  HWND hwnd = StartWindow("Window Test");
  Require(Text(hwnd) == "Window Test", 3);

  /* The menu as the SysOp sees it; help contents and configure go, having no hooks here. */
  HMENU hMenu = GetMenu(hwnd);
  Require(hMenu != nullptr && GetMenuItemCount(hMenu) == 4, 4);
  const char *apszTop[] = {"&Door", "&View", "&User", "&Help"};
  for (int i = 0; i < 4; ++i) Require(MenuText(hMenu, (UINT)i, MF_BYPOSITION) == apszTop[i], 5);
  struct {
    int nCommand;
    const char *pszText;
  } aItems[] = {{ID_DOOR_CHAT, "&Chat Mode\tAlt+C"},
                {ID_DOOR_KEYBOARD, "User &Keyboard Off\tAlt+K"},
                {ID_DOOR_SYSOPNEXT, "Sysop &Next\tAlt+N"},
                {ID_DOOR_HANGUP, "&Hangup\tAlt+H"},
                {ID_DOOR_LOCKOUT, "&Lockout\tAlt+L"},
                {ID_DOOR_EXIT, "E&xit To BBS\tAlt+X"},
                {ID_VIEW_TOOLBAR, "&Toolbar"},
                {ID_VIEW_STATUSBAR, "Status Bar"},
                {ID_USER_ADD1, "Add &One Minute\tShift+Up Arrow"},
                {ID_USER_ADD5, "Add &Five Minutes\tAlt+Up Arrow"},
                {ID_USER_SUB1, "&Subtract One Minute\tShift+Down Arrow"},
                {ID_USER_SUB5, "S&ubtract Five Minutes\tAlt+Down Arrow"},
                {ID_USER_INACTIVITY, "&Inactivity Timer"},
                {ID_HELP_ABOUT, "&About..."},
                {ID_HELP_CONTENTS, "<none>"},
                {ID_DOOR_CONFIG, "<none>"}};
  for (const auto &item : aItems) Require(MenuText(hMenu, (UINT)item.nCommand, MF_BYCOMMAND) == item.pszText, 6);
  Require(GetMenuState(hMenu, ID_USER_INACTIVITY, MF_BYCOMMAND) & MF_CHECKED, 7);
  Require(!(GetMenuState(hMenu, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED), 8);

  /* The stored setting kept the toolbar away; turning it on shows it and stores 1. */
  Require(ChildOfClass(hwnd, TOOLBARCLASSNAMEA) == nullptr, 10);
  PostMessageA(hwnd, WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  Require(WaitUntil([&] {
            uint32_t nToolBarOn = 0;
            return ChildOfClass(hwnd, TOOLBARCLASSNAMEA) != nullptr &&
                   ODFrameReadSetting("ToolBarOn", &nToolBarOn) == 1 && nToolBarOn == 1 &&
                   (GetMenuState(hMenu, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
          }),
          11);

  /* The time box shows the kernel's minutes and follows a change from the menu. */
  HWND hwndTime = ChildOfClass(ChildOfClass(hwnd, TOOLBARCLASSNAMEA), "STATIC");
  Require(hwndTime != nullptr, 14);
  Require(WaitUntil([&] { return Text(hwndTime) == "60 min."; }), 15);
  PostMessageA(hwnd, WM_COMMAND, ID_USER_ADD5, 0);
  Require(WaitUntil([&] { return od_control.user_time_left == 65 && Text(hwndTime) == "65 min."; }), 16);

  /* The status bar: who is on, how fast, which node. */
  HWND hwndStatus = ChildOfClass(hwnd, STATUSCLASSNAMEA);
  Require(hwndStatus != nullptr, 17);
  char szPart[160] = "";
  SendMessageA(hwndStatus, SB_GETTEXTA, 0, (LPARAM)szPart);
  Require(strncmp(szPart, "Test Caller of ", 15) == 0 && strstr(szPart, " at 38400bps") != nullptr, 18);
  SendMessageA(hwndStatus, SB_GETTEXTA, 1, (LPARAM)szPart);
  Require(strcmp(szPart, "Node 1") == 0, 19);

  /* The caller wants to chat: the title says so. */
  od_control.user_wants_chat = 1;
  Require(WaitUntil([&] { return Text(hwnd) == "Window Test - User Wants Chat"; }), 20);
  od_control.user_wants_chat = 0;
  Require(WaitUntil([&] { return Text(hwnd) == "Window Test"; }), 21);

  od_set_attrib(0x1E);
  od_disp_str("The SysOp's view of the caller's screen.\r\n");
  od_set_attrib(0x07);
  od_kernel();
  Sleep(300); /* the screen's timer draws what changed */
  Require(SavePicture(hwnd, std::string(FRAME_PICTURE_DIR) + "/local-window.bmp"), 22);

  /* Hang-up answered No changes nothing; answered Yes ends with level 2 and the line hung up. */
  PostMessageA(hwnd, WM_COMMAND, ID_DOOR_HANGUP, 0);
  Require(Answer("Window Test", IDNO), 30);
  Sleep(300);
  od_kernel();
  Require(eODLifecycleState == kODLifecycleRunning && IsWindow(hwnd), 31);
  PostMessageA(hwnd, WM_COMMAND, ID_DOOR_HANGUP, 0);
  Require(Answer("Window Test", IDYES), 32);
  Require(WaitUntil([] { return eODLifecycleState == kODLifecycleEnded; }), 33);
  Require(nODPendingExitErrorLevel == 2 && bODPendingExitTermCall, 34);
  Require(!IsWindow(hwnd), 35); /* the exit closed the window */
  Require(TestSocketPeerClosed(TestKitPeer(), 2000), 36);
  exit(kChildPassed);
}

TEST(LocalWindowDeathTest, MenuToolbarTimeStatusAndHangUp) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(WindowScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* Closing the window asks first; Yes sends the caller back to the BBS with level 5, no hang-up. */
void CloseScenario(void) {
  Require(ODFrameWriteSetting("ToolBarOn", 1) == 1, 1);
  HWND hwnd = StartWindow("Close Test");
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  Require(Answer("Close Test", IDYES), 2);
  Require(WaitUntil([] { return eODLifecycleState == kODLifecycleEnded; }), 3);
  Require(nODPendingExitErrorLevel == 5 && !bODPendingExitTermCall, 4);
  Require(!IsWindow(hwnd), 5);
  exit(kChildPassed);
}

TEST(LocalWindowDeathTest, ClosingTheWindowReturnsTheCallerToTheBBS) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(CloseScenario(), ::testing::ExitedWithCode(kChildPassed), "");
}

/* ---- the local-mode name dialog ---- */

/* Fills the name dialog (titled with the program name) and presses nButton, from another thread. */
void NameDialogScenario(int nButton, const char *pszTyped, int nWantResult, const char *pszWantName) {
  strcpy(od_control.program_name, "Name Test");
  Require(TestKitStartSocketSession(), 90);
  od_control.no_exit = 1;
  od_kernel();
  std::thread sysop([&] {
    HWND hwndDialog = nullptr;
    for (int i = 0; i < kWaitMs / 20 && hwndDialog == nullptr; ++i) {
      hwndDialog = FindOwnWindow("#32770", "Name Test");
      if (hwndDialog == nullptr) Sleep(20);
    }
    if (hwndDialog == nullptr) return;
    char szShown[64] = "";
    GetDlgItemTextA(hwndDialog, IDC_NAME_EDIT, szShown, sizeof szShown);
    if (strcmp(szShown, "Test Caller") != 0) return; /* prefilled with the suggested name */
    if (pszTyped != nullptr) SetDlgItemTextA(hwndDialog, IDC_NAME_EDIT, pszTyped);
    PostMessageA(hwndDialog, WM_COMMAND, MAKEWPARAM(nButton, BN_CLICKED), 0);
  });
  char szName[36] = "Test Caller";
  int nResult = ODFrameStart(1, szName, sizeof szName);
  sysop.join();
  Require(nResult == nWantResult, 1);
  Require(strcmp(szName, pszWantName) == 0, 2);
  if (nResult == kODFrameStarted) {
    Require(FindOwnWindow("ODFrame", "Name Test") != nullptr, 3);
    ODFrameShutdown();
    Require(FindOwnWindow("ODFrame", nullptr) == nullptr, 4);
    Require(!ODKrnlRequestsPending(), 5); /* closed by the kit: no return to the BBS asked */
  } else {
    Require(FindOwnWindow("ODFrame", nullptr) == nullptr, 6);
  }
  exit(kChildPassed);
}

TEST(LocalWindowDeathTest, NameDialogGivesTheTypedName) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(NameDialogScenario(IDOK, "Sam Sysop", kODFrameStarted, "Sam Sysop"),
              ::testing::ExitedWithCode(kChildPassed), "");
}

TEST(LocalWindowDeathTest, CancelledNameDialogCancelsTheStart) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(NameDialogScenario(IDCANCEL, "Ignored", kODFrameCancelled, "Test Caller"),
              ::testing::ExitedWithCode(kChildPassed), "");
}

/* ---- a door program of its own, started in local mode as a SysOp would ---- */

/*
** The kit's test door in a local session: the SysOp types a name into the dialog, the window shows
** it, and Hangup from the menu, confirmed, ends the door with error level 2.
*/
TEST(LocalWindowDoor, LocalSessionNameAndHangUpFromTheMenu) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  std::string dir = NodeMakeTempDir();
  ASSERT_FALSE(dir.empty());
  tDoorProcess door;
  ASSERT_TRUE(DoorStart(&door, NodeWindowsPath(TESTDOOR_EXE), "-LOCAL", dir, 0));
  DWORD nPid = GetProcessId((HANDLE)door.hProcess);
  HWND hwndDialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (hwndDialog = FindOwnWindow("#32770", "HOLLOX test door", nPid)) != nullptr; }));
  SetDlgItemTextA(hwndDialog, IDC_NAME_EDIT, "Sam Sysop");
  PostMessageA(hwndDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  HWND hwnd = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (hwnd = FindOwnWindow("ODFrame", "HOLLOX test door", nPid)) != nullptr; }));
  HWND hwndStatus = ChildOfClass(hwnd, STATUSCLASSNAMEA);
  ASSERT_NE(hwndStatus, nullptr);
  char szStatus[160] = "";
  EXPECT_TRUE(WaitUntil([&] {
    SendMessageA(hwndStatus, WM_GETTEXT, sizeof szStatus, (LPARAM)szStatus);
    return strncmp(szStatus, "Sam Sysop of ", 13) == 0 && strstr(szStatus, " in local mode") != nullptr;
  })) << szStatus;
  PostMessageA(hwnd, WM_COMMAND, ID_DOOR_HANGUP, 0);
  EXPECT_TRUE(Answer("HOLLOX test door", IDYES, nPid));
  unsigned nCode = 99;
  EXPECT_TRUE(DoorWait(&door, kWaitMs, &nCode));
  EXPECT_EQ(nCode, 2u);
  DoorKill(&door);
  RemoveDirectoryA(dir.c_str());
}

}  // namespace
