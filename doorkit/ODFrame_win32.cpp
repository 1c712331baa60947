/*
** ODFrame_win32.cpp - the local SysOp window of a Windows GUI door: its thread, the frame with menu,
** toolbar (time box and up-down control) and status bar, the SysOp's commands, the want-chat
** title, the message dialog, the local-mode name dialog and the per-user window settings.
**
** The window thread owns every window. The main thread only posts to it; the window reads the
** session through the kernel's UI state snapshot and changes it only through kernel requests.
*/
#include "ODFrame.h"

#include <windows.h>
#include <commctrl.h>
#include <process.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ODFrameRes.h"
#include "ODFrameScreen.h"
#include "ODKrnl.h"
#include "ODUtil.h"

/* Private messages of the frame. */
enum {
  kMsgStateChanged = WM_APP + 1, /* re-read the snapshot */
  kMsgKitQuit = WM_APP + 2,      /* the kit closes the window */
  kMsgShowMessage = WM_APP + 3,  /* show the message dialog's text */
  kMsgCloseMessage = WM_APP + 4  /* take the message dialog away */
};
enum { kFlashTimer = 2, kTimeBoxWidth = 70, kTimeBoxHeight = 22, kUpDownWidth = 16 };
enum { kStartWaitMs = 10000, kShutdownWaitMs = 10000 };

static const char szFrameClass[] = "ODFrame";
static const char szSettingsKey[] = "Software\\Doorkit\\DoorKit";
static const char szToolBarOn[] = "ToolBarOn";
static const char szStatusBarOn[] = "StatusBarOn";

/* Shared between the main thread and the window thread. */
static HANDLE hFrameThread = nullptr;
static HANDLE hStartEvent = nullptr;
static DWORD nFrameThreadId = 0;
// Set only once the start has succeeded and cleared in WM_DESTROY, so a null value makes every
// caller on the main thread skip its post.
static std::atomic<HWND> hwndFrame{nullptr};
// 1 while a kMsgStateChanged waits in the queue, so a burst of changes costs one refresh.
static std::atomic<int> bUpdatePosted{0};
// Written by the window thread before it sets hStartEvent and read by ODFrameStart after its wait.
// It is preset to failed, so a thread that ends without an answer counts as a failure.
static int nStartResult = kODFrameFailed;
static HINSTANCE hFrameInstance = nullptr;
static int bWantNamePrompt = 0;
// Holds 35 characters and the terminator. It is filled before the thread starts and read back
// after the start event, so it needs no lock.
static char szLocalName[36];
static std::mutex MessageLock;
// Guarded by MessageLock. There is one slot, so a second message posted before the first is shown
// replaces its text.
static char szMessageText[256];

/* The window thread's own. */
static HWND hwndToolbar = nullptr, hwndStatus = nullptr, hwndTimeBox = nullptr, hwndUpDown = nullptr;
static HWND hwndMessage = nullptr;
static WNDPROC pfToolbarProc = nullptr;
static HACCEL hAccelerators = nullptr;
static int bToolbarOn = 1, bStatusBarOn = 1;
// Handed to ODFrameWindowDestroyed, which learns from it whether the kit or the SysOp closed the
// window. It must be set before DestroyWindow, because WM_DESTROY is handled inside that call.
static int bClosedByKit = 0;
static int bShowingWantChat = 0;
// The window thread's copy of the kernel's state. Titles, texts and check marks are all formatted
// from it, so they agree with each other until the next FrameRefresh.
static tODKrnlUIState Shown;

/* ==== settings ==== */

int ODFrameSettingsAvailable(void) { return 1; }

static HKEY FrameOpenSettings(void) {
  HKEY hKey = nullptr;
  // Opens the key or creates it, so the first run needs no separate setup. The caller closes the
  // handle it gets.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, szSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return hKey;
}

int ODFrameWriteSetting(const char *pszName, uint32_t nValue) {
  HKEY hKey = FrameOpenSettings();
  if (hKey == nullptr) return 0;
  DWORD nData = nValue;
  LONG nResult = RegSetValueExA(hKey, pszName, 0, REG_DWORD, (const BYTE *)&nData, sizeof nData);
  RegCloseKey(hKey);
  return nResult == ERROR_SUCCESS;
}

int ODFrameReadSetting(const char *pszName, uint32_t *pnValue) {
  HKEY hKey = FrameOpenSettings();
  if (hKey == nullptr) return 0;
  DWORD nData = 0, nType = 0, nSize = sizeof nData;
  LONG nResult = RegQueryValueExA(hKey, pszName, nullptr, &nType, (BYTE *)&nData, &nSize);
  RegCloseKey(hKey);
  // A value of another type or size is treated like a missing one, so nData is used only when it
  // was filled completely.
  if (nResult == ERROR_SUCCESS && nType == REG_DWORD && nSize == sizeof nData) {
    *pnValue = nData;
    return 1;
  }
  // A setting that could not be read is stored as 1 and reported as 1, which makes 1 the default
  // of each setting read here. If the store refuses, *pnValue stays untouched and the caller keeps
  // its own default.
  if (!ODFrameWriteSetting(pszName, 1)) return 0;
  *pnValue = 1;
  return 1;
}

/* A view setting; shown unless the store says 0. */
static int FrameViewSetting(const char *pszName) {
  uint32_t nValue = 1;
  if (!ODFrameReadSetting(pszName, &nValue)) return 1;
  return nValue != 0;
}

/* ==== toolbar and status bar ==== */

static const char *FrameToolTip(UINT_PTR nId) {
  // The texts are string literals and outlive the tooltip, so FrameNotify can hand out the pointer
  // without a copy.
  switch (nId) {
  case ID_DOOR_CHAT: return "Chat Mode";
  case ID_DOOR_KEYBOARD: return "User Keyboard Off";
  case ID_DOOR_SYSOPNEXT: return "Sysop Next";
  case ID_DOOR_HANGUP: return "Hangup";
  case ID_DOOR_LOCKOUT: return "Lockout";
  case ID_DOOR_EXIT: return "Exit To BBS";
  default: return nullptr;
  }
}

/* The up-down control reports to the toolbar; its changes belong to the frame. */
static LRESULT CALLBACK FrameToolbarProc(HWND hwnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  // A control notifies its parent, which here is the toolbar. Returning the frame's own result
  // matters: the 1 from FrameNotify that refuses the change has to reach the up-down control.
  if (nMessage == WM_NOTIFY && ((NMHDR *)lParam)->hwndFrom == hwndUpDown)
    return SendMessageA(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
  return CallWindowProcA(pfToolbarProc, hwnd, nMessage, wParam, lParam);
}

/* The time box and its up-down control sit in the room the ten leading separators leave. */
static void FrameCreateTimeBox(void) {
  RECT Item;
  // Item 0 is the first of the leading separators; its rectangle gives the button row's height to
  // centre the box in.
  SendMessageA(hwndToolbar, TB_GETITEMRECT, 0, (LPARAM)&Item);
  int nTop = (Item.bottom - Item.top - kTimeBoxHeight) / 2 + Item.top;
  // A row lower than the box would push it above the toolbar: for a row from 0 to 16, (16 - 22) /
  // 2 gives -3, which becomes 0.
  if (nTop < 0) nTop = 0;
  // SS_NOTIFY makes the static control take mouse messages itself; without it they would pass
  // through to the toolbar and the box's own tooltip would not appear.
  hwndTimeBox = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_SUNKEN | SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY,
                                4, nTop, kTimeBoxWidth, kTimeBoxHeight, hwndToolbar, nullptr, hFrameInstance, nullptr);
  hwndUpDown = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 4 + kTimeBoxWidth, nTop, kUpDownWidth,
                               kTimeBoxHeight, hwndToolbar, nullptr, hFrameInstance, nullptr);
  /* A reversed range: the up arrow reports a negative change, which asks for more minutes. */
  SendMessageA(hwndUpDown, UDM_SETRANGE32, kODFrameMaxMinutes, 0);
  UDACCEL aAccel[3];
  for (int i = 0; i < 3; ++i) {
    aAccel[i].nSec = (UINT)aODFrameUpDownAccel[i].nSeconds;
    aAccel[i].nInc = (UINT)aODFrameUpDownAccel[i].nStep;
  }
  SendMessageA(hwndUpDown, UDM_SETACCEL, 3, (LPARAM)aAccel);
  HWND hwndTips = (HWND)SendMessageA(hwndToolbar, TB_GETTOOLTIPS, 0, 0);
  if (hwndTips != nullptr) {
    TOOLINFOA Tool;
    ZeroMemory(&Tool, sizeof Tool);
    Tool.cbSize = sizeof Tool;
    // uId is a window handle, not a number, and the tooltip control watches that window's mouse
    // messages itself, so the message loop need not relay them.
    Tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    Tool.hwnd = hwndToolbar;
    Tool.uId = (UINT_PTR)hwndTimeBox;
    Tool.lpszText = (LPSTR) "User's Time Remaining";
    SendMessageA(hwndTips, TTM_ADDTOOLA, 0, (LPARAM)&Tool);
  }
}

static void FrameCreateToolbar(HWND hwnd) {
  hwndToolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0,
                                0, hwnd, nullptr, hFrameInstance, nullptr);
  if (hwndToolbar == nullptr) return;
  // The control must know the structure's size before it is given bitmaps or buttons.
  SendMessageA(hwndToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  TBADDBITMAP Bitmap = {hFrameInstance, IDB_TOOLBAR};
  // Six images, numbered 0 to 5, which are the nImage values in the table below.
  SendMessageA(hwndToolbar, TB_ADDBITMAP, 6, (LPARAM)&Bitmap);
  static const struct {
    int nImage, nCommand;
    BYTE btStyle;
  } aButtons[] = {{0, ID_DOOR_CHAT, TBSTYLE_CHECK},        {-1, 0, TBSTYLE_SEP},
                  {1, ID_DOOR_KEYBOARD, TBSTYLE_CHECK},    {2, ID_DOOR_SYSOPNEXT, TBSTYLE_CHECK},
                  {-1, 0, TBSTYLE_SEP},                    {3, ID_DOOR_HANGUP, TBSTYLE_BUTTON},
                  {4, ID_DOOR_LOCKOUT, TBSTYLE_BUTTON},    {5, ID_DOOR_EXIT, TBSTYLE_BUTTON}};
  TBBUTTON aAll[10 + sizeof aButtons / sizeof aButtons[0]];
  ZeroMemory(aAll, sizeof aAll);
  int nCount = 0;
  /* A separator's image number is its width: ten of them leave room for the time box. */
  for (; nCount < 10; ++nCount) {
    // The box starts at 4, is 70 wide and has 16 of up-down control beside it, so it ends at 90.
    // Each separator gets (70 + 16 + 8) / 10 = 9, and ten of them make exactly 90. Changing a
    // width here must keep that sum large enough.
    aAll[nCount].iBitmap = (kTimeBoxWidth + kUpDownWidth + 8) / 10;
    aAll[nCount].fsStyle = TBSTYLE_SEP;
  }
  for (const auto &Button : aButtons) {
    TBBUTTON *pButton = &aAll[nCount++];
    // The -1 only marks a separator in the table; for a separator this field is a width, so 0 is
    // passed instead.
    pButton->iBitmap = Button.nImage < 0 ? 0 : Button.nImage;
    pButton->idCommand = Button.nCommand;
    pButton->fsState = TBSTATE_ENABLED;
    pButton->fsStyle = Button.btStyle;
  }
  SendMessageA(hwndToolbar, TB_ADDBUTTONSA, (WPARAM)nCount, (LPARAM)aAll);
  SendMessageA(hwndToolbar, TB_AUTOSIZE, 0, 0);
  // Done before the time box is made, so the up-down control's notifications are forwarded from
  // its first one. The old procedure is kept because FrameToolbarProc passes everything else to
  // it.
  pfToolbarProc = (WNDPROC)SetWindowLongPtrA(hwndToolbar, GWLP_WNDPROC, (LONG_PTR)FrameToolbarProc);
  FrameCreateTimeBox();
}

static void FrameCreateStatusBar(HWND hwnd) {
  hwndStatus = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                               hFrameInstance, nullptr);
}

static int FrameBarHeight(HWND hwndBar) {
  // A hidden bar has a null handle and counts as height 0, so FrameLayout needs no case of its own
  // for it.
  if (hwndBar == nullptr) return 0;
  RECT Bar;
  GetWindowRect(hwndBar, &Bar);
  return Bar.bottom - Bar.top;
}

/* Sizes the frame around the screen and whichever bars are shown. */
static void FrameLayout(HWND hwnd) {
  int nScreenWidth, nScreenHeight;
  ODFrameScreenSize(&nScreenWidth, &nScreenHeight);
  int nToolbar = FrameBarHeight(hwndToolbar);
  ODFrameScreenMoveTo(nToolbar);
  // With a screen of 640 x 400, a toolbar of 28 and a status bar of 20, the client area becomes
  // 640 x 448.
  RECT Client = {0, 0, nScreenWidth, nToolbar + nScreenHeight + FrameBarHeight(hwndStatus)};
  // Adds the caption, the borders and one menu line. The left and top edges turn negative, which
  // is why the size below is taken as differences.
  AdjustWindowRectEx(&Client, (DWORD)GetWindowLongA(hwnd, GWL_STYLE), TRUE, (DWORD)GetWindowLongA(hwnd, GWL_EXSTYLE));
  SetWindowPos(hwnd, nullptr, 0, 0, Client.right - Client.left, Client.bottom - Client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The bars fit themselves to their parent's width, so they are told only after the frame has its
  // new size.
  if (hwndToolbar != nullptr) SendMessageA(hwndToolbar, TB_AUTOSIZE, 0, 0);
  if (hwndStatus != nullptr) {
    SendMessageA(hwndStatus, WM_SIZE, 0, 0);
    // The numbers are right edges: on a 640 wide screen the user part ends at 575 and the node
    // part, with -1, runs on to the border.
    int anParts[2] = {nScreenWidth - 65, -1};
    SendMessageA(hwndStatus, SB_SETPARTS, 2, (LPARAM)anParts);
  }
}

/* ==== keeping the window current ==== */

static void FrameSetStatusTexts(void) {
  if (hwndStatus == nullptr) return;
  char szText[160];
  ODFrameFormatStatusUser(&Shown, Shown.szChatReason, szText, sizeof szText);
  SendMessageA(hwndStatus, SB_SETTEXTA, 0, (LPARAM)szText);
  ODFrameFormatStatusNode(&Shown, szText, sizeof szText);
  SendMessageA(hwndStatus, SB_SETTEXTA, 1, (LPARAM)szText);
}

/* The title says when the caller wants to chat, and the frame flashes meanwhile. */
static void FrameSetWantChat(HWND hwnd) {
  char szTitle[80];
  ODFrameFormatTitle(&Shown, szTitle, sizeof szTitle);
  SetWindowTextA(hwnd, szTitle);
  int bWants = Shown.bUserWantsChat != 0;
  // Setting a running timer again restarts its period, so without this test frequent refreshes
  // could keep the flash from ever coming due.
  if (bWants == bShowingWantChat) return;
  bShowingWantChat = bWants;
  if (bWants) {
    SetTimer(hwnd, kFlashTimer, GetCaretBlinkTime(), nullptr);
  } else {
    KillTimer(hwnd, kFlashTimer);
    // The last flash may have left the caption inverted; FALSE puts it back to its normal look.
    FlashWindow(hwnd, FALSE);
  }
}

static void FrameRefresh(HWND hwnd) {
  // Cleared before the snapshot is read. A change that comes in between then posts another
  // refresh; in the opposite order it would find the flag still set and stay unseen.
  bUpdatePosted.store(0);
  ODKrnlGetUIState(&Shown);
  static const int anCheckable[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUSBAR, ID_USER_INACTIVITY,
                                    ID_DOOR_SYSOPNEXT, ID_DOOR_KEYBOARD, ID_DOOR_CHAT};
  HMENU hMenu = GetMenu(hwnd);
  for (int nCommand : anCheckable) {
    int bChecked = ODFrameCommandChecked(nCommand, &Shown, bToolbarOn, bStatusBarOn);
    CheckMenuItem(hMenu, (UINT)nCommand, MF_BYCOMMAND | (bChecked ? MF_CHECKED : MF_UNCHECKED));
    if (hwndToolbar != nullptr)
      SendMessageA(hwndToolbar, TB_CHECKBUTTON, (WPARAM)nCommand, MAKELONG(bChecked, 0));
  }
  if (hwndTimeBox != nullptr) {
    char szTime[24];
    ODFrameFormatTimeBox(&Shown, szTime, sizeof szTime);
    SetWindowTextA(hwndTimeBox, szTime);
    // Follows the kernel's value, so the next click on an arrow starts from the time the box
    // shows.
    SendMessageA(hwndUpDown, UDM_SETPOS32, 0, Shown.nUserTimeLeft);
  }
  FrameSetStatusTexts();
  FrameSetWantChat(hwnd);
}

void ODFrameControlStateChanged(void) {
  HWND hwnd = hwndFrame.load();
  // exchange returns the old value: of ten changes before the next refresh, the first finds 0 and
  // posts, and the other nine find 1 and return.
  if (hwnd == nullptr || bUpdatePosted.exchange(1)) return;
  // No message is on its way after a failed post, so the flag must go back to 0 or no later change
  // would be posted.
  if (!PostMessageA(hwnd, kMsgStateChanged, 0, 0)) bUpdatePosted.store(0);
}

/* ==== dialogs ==== */

static void FrameCentreOn(HWND hwndDialog, HWND hwndOwner) {
  RECT Owner, Dialog;
  GetWindowRect(hwndOwner, &Owner);
  GetWindowRect(hwndDialog, &Dialog);
  // An owner from 100 to 740 and a dialog 300 wide give 100 + (640 - 300) / 2 = 270.
  int nLeft = Owner.left + ((Owner.right - Owner.left) - (Dialog.right - Dialog.left)) / 2;
  int nTop = Owner.top + ((Owner.bottom - Owner.top) - (Dialog.bottom - Dialog.top)) / 2;
  SetWindowPos(hwndDialog, nullptr, nLeft, nTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

static INT_PTR CALLBACK FrameAboutProc(HWND hwnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (nMessage == WM_INITDIALOG) {
    SetDlgItemTextA(hwnd, IDC_ABOUT_PROGRAM, ODFrameAboutProgramName(&Shown));
    SetDlgItemTextA(hwnd, IDC_ABOUT_VERSION, Shown.szProgramVersion);
    SetDlgItemTextA(hwnd, IDC_ABOUT_INFO, "DoorKit local SysOp window");
    FrameCentreOn(hwnd, GetParent(hwnd));
    return TRUE;
  }
  // Esc arrives as IDCANCEL, so both ways out are handled alike.
  if (nMessage == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(hwnd, IDOK);
    return TRUE;
  }
  return FALSE;
}

static INT_PTR CALLBACK FrameNameProc(HWND hwnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (nMessage == WM_INITDIALOG) {
    SetWindowTextA(hwnd, Shown.szProgramName);
    // The limit leaves room for the terminator, so a name typed to the end is not cut when it is
    // read back.
    SendDlgItemMessageA(hwnd, IDC_NAME_EDIT, EM_LIMITTEXT, sizeof szLocalName - 1, 0);
    SetDlgItemTextA(hwnd, IDC_NAME_EDIT, szLocalName);
    return TRUE;
  }
  if (nMessage != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    // The name is taken over only on OK; after Cancel the start is answered with kODFrameCancelled
    // and szLocalName is not copied to the caller.
    GetDlgItemTextA(hwnd, IDC_NAME_EDIT, szLocalName, sizeof szLocalName);
    EndDialog(hwnd, IDOK);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(hwnd, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

static INT_PTR CALLBACK FrameMessageProc(HWND hwnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (nMessage == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    // This dialog is modeless, made with CreateDialogParamA, so it is ended with DestroyWindow and
    // not with EndDialog.
    DestroyWindow(hwnd);
    return TRUE;
  }
  // Covers each way the dialog can go: its button, kMsgCloseMessage or the frame's end. A stale
  // handle would keep FrameShowMessage from making a new dialog.
  if (nMessage == WM_DESTROY && hwnd == hwndMessage) hwndMessage = nullptr;
  return FALSE;
}

static void FrameShowMessage(HWND hwnd) {
  // A dialog that is still open is used again and only gets the new text.
  if (hwndMessage == nullptr)
    hwndMessage = CreateDialogParamA(hFrameInstance, MAKEINTRESOURCEA(IDD_MESSAGE), hwnd, FrameMessageProc, 0);
  if (hwndMessage == nullptr) return;
  char szText[sizeof szMessageText];
  {
    // The text is copied out and the lock released before any window call, so the main thread
    // never waits on the dialog's drawing.
    std::lock_guard<std::mutex> hold(MessageLock);
    ODStringCopy(szText, szMessageText, sizeof szText);
  }
  SetWindowTextA(hwndMessage, Shown.szProgramName);
  SetDlgItemTextA(hwndMessage, IDC_MESSAGE_TEXT, szText);
  ShowWindow(hwndMessage, SW_SHOW);
}

void ODFramePostMessage(const char *pszText) {
  HWND hwnd = hwndFrame.load();
  if (hwnd == nullptr || pszText == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(MessageLock);
    ODStringCopy(szMessageText, pszText, sizeof szMessageText);
  }
  PostMessageA(hwnd, kMsgShowMessage, 0, 0);
}

void ODFrameCloseMessage(void) {
  HWND hwnd = hwndFrame.load();
  // Posted, because a window can be destroyed only by the thread that created it.
  if (hwnd != nullptr) PostMessageA(hwnd, kMsgCloseMessage, 0, 0);
}

/* ==== commands ==== */

static int FrameAsk(HWND hwnd, const char *pszQuestion) {
  // The message box runs its own message loop, so posted refreshes are still handled while the
  // question is open.
  return MessageBoxA(hwnd, pszQuestion, Shown.szProgramName, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

/* Shows or hides a bar, lays the window out again and keeps the choice. */
static void FrameToggleBar(HWND hwnd, int bToolbar) {
  if (bToolbar) {
    bToolbarOn = !bToolbarOn;
    if (bToolbarOn) {
      FrameCreateToolbar(hwnd);
    } else if (hwndToolbar != nullptr) {
      DestroyWindow(hwndToolbar);
      // The time box and the up-down control are the toolbar's children and go with it; their
      // handles must be cleared too, since FrameRefresh tests them before use.
      hwndToolbar = hwndTimeBox = hwndUpDown = nullptr;
    }
    ODFrameWriteSetting(szToolBarOn, (uint32_t)bToolbarOn);
  } else {
    bStatusBarOn = !bStatusBarOn;
    if (bStatusBarOn) {
      FrameCreateStatusBar(hwnd);
    } else if (hwndStatus != nullptr) {
      DestroyWindow(hwndStatus);
      hwndStatus = nullptr;
    }
    ODFrameWriteSetting(szStatusBarOn, (uint32_t)bStatusBarOn);
  }
  FrameLayout(hwnd);
  // A bar just created shows no check marks, time or texts until this fills them in.
  FrameRefresh(hwnd);
}

static void FrameCommand(HWND hwnd, int nCommand) {
  const tODFrameCommand *pCommand = ODFrameFindCommand(nCommand);
  if (pCommand == nullptr) return;
  // The question comes before the action, so a No leaves everything as it was, whichever action
  // the command has.
  if (pCommand->pszQuestion != nullptr && !FrameAsk(hwnd, pCommand->pszQuestion)) return;
  switch (pCommand->nAction) {
  // bClosedByKit is still 0 here, so WM_DESTROY reports this as the SysOp's own exit.
  case kODFrameActExit: DestroyWindow(hwnd); break;
  case kODFrameActToolbar: FrameToggleBar(hwnd, 1); break;
  case kODFrameActStatusBar: FrameToggleBar(hwnd, 0); break;
  case kODFrameActAbout:
    DialogBoxParamA(hFrameInstance, MAKEINTRESOURCEA(IDD_ABOUT), hwnd, FrameAboutProc, 0);
    break;
  default: ODFrameQueueRequest(nCommand); break;
  }
}

/* While a menu item is highlighted the status bar shows its help. */
static void FrameMenuSelect(UINT nItem, UINT nFlags, HMENU hMenu) {
  if (hwndStatus == nullptr) return;
  // This pair of values means the menu has closed; leaving simple mode brings the two normal parts
  // back.
  if (nFlags == 0xFFFF && hMenu == nullptr) {
    SendMessageA(hwndStatus, SB_SIMPLE, FALSE, 0);
    return;
  }
  char szHelp[160] = "";
  if (!(nFlags & (MF_POPUP | MF_SEPARATOR))) {
    if (nFlags & MF_SYSMENU) {
      // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
      // becomes 0xF060, which is SC_CLOSE.
      const char *pszHelp = ODFrameMenuHelp((int)(nItem & 0xFFF0), 1);
      if (pszHelp != nullptr) ODStringCopy(szHelp, pszHelp, sizeof szHelp);
    } else if (LoadStringA(hFrameInstance, nItem, szHelp, sizeof szHelp) == 0) {
      const char *pszHelp = ODFrameMenuHelp((int)nItem, 0);
      if (pszHelp != nullptr) ODStringCopy(szHelp, pszHelp, sizeof szHelp);
    }
  }
  SendMessageA(hwndStatus, SB_SIMPLE, TRUE, 0);
  // Part 255 is the single part of simple mode; the texts of the normal parts stay stored behind
  // it.
  SendMessageA(hwndStatus, SB_SETTEXTA, 255 | SBT_NOBORDERS, (LPARAM)szHelp);
}

static LRESULT FrameNotify(NMHDR *pHeader) {
  if (pHeader->code == TTN_GETDISPINFOA) {
    NMTTDISPINFOA *pInfo = (NMTTDISPINFOA *)pHeader;
    const char *pszTip = FrameToolTip(pHeader->idFrom);
    if (pszTip != nullptr) pInfo->lpszText = (LPSTR)pszTip;
    return 0;
  }
  if (pHeader->code == UDN_DELTAPOS && pHeader->hwndFrom == hwndUpDown) {
    ODFrameUpDownChanged(((NMUPDOWN *)pHeader)->iDelta);
    return 1; /* the box shows the kernel's value, not the control's own */
  }
  return 0;
}

static LRESULT CALLBACK FrameWindowProc(HWND hwnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  switch (nMessage) {
  case kMsgStateChanged: FrameRefresh(hwnd); return 0;
  case kMsgKitQuit:
    bClosedByKit = 1;
    // Destroys the window directly, so a close from the kit never asks the SysOp a question.
    DestroyWindow(hwnd);
    return 0;
  case kMsgShowMessage: FrameShowMessage(hwnd); return 0;
  case kMsgCloseMessage:
    if (hwndMessage != nullptr) DestroyWindow(hwndMessage);
    return 0;
  case WM_COMMAND: FrameCommand(hwnd, LOWORD(wParam)); return 0;
  // The close box takes the same path as the Exit command, including any question that command
  // carries.
  case WM_CLOSE: FrameCommand(hwnd, ID_DOOR_EXIT); return 0;
  case WM_NOTIFY: return FrameNotify((NMHDR *)lParam);
  case WM_MENUSELECT: FrameMenuSelect(LOWORD(wParam), HIWORD(wParam), (HMENU)lParam); return 0;
  case WM_TIMER:
    if (wParam == kFlashTimer) FlashWindow(hwnd, TRUE);
    return 0;
  case WM_ACTIVATE:
    if (LOWORD(wParam) != WA_INACTIVE) ODFrameScreenFocus();
    return 0;
  case WM_DESTROY:
    KillTimer(hwnd, kFlashTimer);
    ODFrameScreenStop();
    hwndToolbar = hwndStatus = hwndTimeBox = hwndUpDown = nullptr;
    // Cleared before the kernel is told, so from here ODFrameIsShown answers 0 and new posts are
    // skipped.
    hwndFrame.store(nullptr);
    ODFrameWindowDestroyed(bClosedByKit);
    // Ends the loop in ODFrameThreadProc, and with it the thread.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, nMessage, wParam, lParam);
}

/* ==== the window thread ==== */

/* This system installs no help or configuration hook, so those items go (with the separator left over). */
static void FrameRemoveHookItems(HMENU hMenu) {
  DeleteMenu(hMenu, ID_HELP_CONTENTS, MF_BYCOMMAND);
  DeleteMenu(hMenu, ID_DOOR_CONFIG, MF_BYCOMMAND);
  for (int nPopup = 0; nPopup < GetMenuItemCount(hMenu); ++nPopup) {
    HMENU hSub = GetSubMenu(hMenu, nPopup);
    // A separator has the id 0, but the state is checked as well before the item at the top of a
    // popup is deleted.
    if (hSub != nullptr && GetMenuItemCount(hSub) > 0 && GetMenuItemID(hSub, 0) == 0 &&
        (GetMenuState(hSub, 0, MF_BYPOSITION) & MF_SEPARATOR))
      DeleteMenu(hSub, 0, MF_BYPOSITION);
  }
}

static HWND FrameCreate(void) {
  WNDCLASSA Class;
  ZeroMemory(&Class, sizeof Class);
  Class.lpfnWndProc = FrameWindowProc;
  Class.hInstance = hFrameInstance;
  Class.hIcon = LoadIconA(hFrameInstance, MAKEINTRESOURCEA(IDI_FRAME_ICON));
  if (Class.hIcon == nullptr) Class.hIcon = LoadIconA(nullptr, (LPCSTR)IDI_APPLICATION);
  Class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  Class.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  Class.lpszMenuName = MAKEINTRESOURCEA(IDR_FRAME_MENU);
  Class.lpszClassName = szFrameClass;
  // The class stays registered after the window closes, so a later start in the same process finds
  // it there and goes on.
  if (!RegisterClassA(&Class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;

  // Taken before the window exists, because the title, the show command and the name dialog all
  // read Shown ahead of the first FrameRefresh.
  ODKrnlGetUIState(&Shown);
  bToolbarOn = FrameViewSetting(szToolBarOn);
  bStatusBarOn = FrameViewSetting(szStatusBarOn);
  char szTitle[80];
  ODFrameFormatTitle(&Shown, szTitle, sizeof szTitle);
  // The style has no sizing border and no maximize box, since FrameLayout sets the size from the
  // screen and the bars. 640 x 480 is only a start value.
  HWND hwnd = CreateWindowExA(0, szFrameClass, szTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                              CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, hFrameInstance, nullptr);
  if (hwnd == nullptr) return nullptr;
  if (GetMenu(hwnd) != nullptr) FrameRemoveHookItems(GetMenu(hwnd));
  hAccelerators = LoadAcceleratorsA(hFrameInstance, MAKEINTRESOURCEA(IDR_FRAME_ACCEL));
  if (bToolbarOn) FrameCreateToolbar(hwnd);
  if (bStatusBarOn) FrameCreateStatusBar(hwnd);
  // Comes after the toolbar, whose height is the screen's top position.
  if (!ODFrameScreenStart(hwnd, hFrameInstance, 0, FrameBarHeight(hwndToolbar))) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  FrameLayout(hwnd);
  return hwnd;
}

/* Up to the start's answer: the frame, then in a local session the name dialog. */
static int FrameStartInThread(void) {
  INITCOMMONCONTROLSEX Controls = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&Controls);
  // These outlive a window, so an earlier one's values must be reset before a new start.
  bClosedByKit = 0;
  bShowingWantChat = 0;
  HWND hwnd = FrameCreate();
  if (hwnd == nullptr) return kODFrameFailed;
  // 0 would be SW_HIDE; it is taken as not set and the window is shown normally.
  ShowWindow(hwnd, Shown.nShowCommand != 0 ? Shown.nShowCommand : SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  if (bWantNamePrompt &&
      DialogBoxParamA(hFrameInstance, MAKEINTRESOURCEA(IDD_LOCAL_NAME), hwnd, FrameNameProc, 0) != IDOK) {
    // Set so that a cancelled name dialog is not reported as the SysOp closing a running door; the
    // caller learns of it from the result.
    bClosedByKit = 1;
    DestroyWindow(hwnd);
    return kODFrameCancelled;
  }
  // Published only after the dialog, so nothing is posted to the frame during the start. The
  // refresh that follows picks up whatever changed meanwhile.
  hwndFrame.store(hwnd);
  FrameRefresh(hwnd);
  return kODFrameStarted;
}

static unsigned __stdcall ODFrameThreadProc(void *pArgument) {
  (void)pArgument;
  // The result must be stored before the event is set, as ODFrameStart reads it as soon as its
  // wait ends.
  nStartResult = FrameStartInThread();
  SetEvent(hStartEvent);
  if (nStartResult != kODFrameStarted) return 1;
  MSG Message;
  // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
    HWND hwnd = hwndFrame.load();
    if (hwnd != nullptr && hAccelerators != nullptr && TranslateAcceleratorA(hwnd, hAccelerators, &Message)) continue;
    // Gives the modeless message dialog its Tab, Enter and Esc keys. Accelerators are tried first,
    // so they work while it is open.
    if (hwndMessage != nullptr && IsDialogMessageA(hwndMessage, &Message)) continue;
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
  // After a normal close WM_DESTROY has already left null here. A handle remains only when the
  // loop ended through a WM_QUIT posted to the thread, and the frame is then destroyed as closed
  // by the kit.
  HWND hwnd = hwndFrame.exchange(nullptr);
  if (hwnd != nullptr) {
    bClosedByKit = 1;
    DestroyWindow(hwnd);
  }
  if (hAccelerators != nullptr) DestroyAcceleratorTable(hAccelerators);
  hAccelerators = nullptr;
  return 0;
}

static void FrameCloseHandles(void) {
  if (hFrameThread != nullptr) CloseHandle(hFrameThread);
  if (hStartEvent != nullptr) CloseHandle(hStartEvent);
  // A null hFrameThread is what lets ODFrameStart run again and makes the shutdown calls do
  // nothing.
  hFrameThread = hStartEvent = nullptr;
  nFrameThreadId = 0;
}

int ODFrameStart(int bNamePrompt, char *pszName, int nNameSize) {
  if (hFrameThread != nullptr) return kODFrameStarted;
  // The menu, dialogs and icons are loaded from this module: the DLL of that name if it is loaded,
  // else the program itself.
  hFrameInstance = GetModuleHandleA("DOORKIT");
  if (hFrameInstance == nullptr) hFrameInstance = GetModuleHandleA(nullptr);
  // Without a buffer for the answer there is no prompt, even if one was asked for.
  bWantNamePrompt = bNamePrompt && pszName != nullptr;
  ODStringCopy(szLocalName, pszName != nullptr ? pszName : "", sizeof szLocalName);
  nStartResult = kODFrameFailed;
  // Manual reset and not signalled at first, so the answer stays visible however late the wait
  // begins.
  hStartEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (hStartEvent == nullptr) return kODFrameFailed;
  unsigned nThreadId = 0;
  hFrameThread = (HANDLE)_beginthreadex(nullptr, 0, ODFrameThreadProc, nullptr, 0, &nThreadId);
  if (hFrameThread == nullptr) {
    FrameCloseHandles();
    return kODFrameFailed;
  }
  nFrameThreadId = nThreadId;
  /* The thread answers through the event; a thread that dies without answering ends the wait too. */
  HANDLE ahWait[2] = {hStartEvent, hFrameThread};
  if (WaitForMultipleObjects(2, ahWait, FALSE, kStartWaitMs) == WAIT_TIMEOUT)
    WaitForMultipleObjects(2, ahWait, FALSE, INFINITE);
  if (nStartResult != kODFrameStarted) {
    // The thread has answered but may still be running its last lines, so its end is awaited
    // before the handles are closed.
    WaitForSingleObject(hFrameThread, INFINITE);
    FrameCloseHandles();
    return nStartResult;
  }
  if (bWantNamePrompt) ODStringCopy(pszName, szLocalName, (size_t)nNameSize);
  // Installed last, so the kernel calls in only when there is a window to update.
  pfODKrnlStateChanged = ODFrameControlStateChanged;
  return kODFrameStarted;
}

/* Asks the window to close: the private message to the frame, else a quit to the thread. */
static void FramePostQuit(void) {
  HWND hwnd = hwndFrame.load();
  // Falls through to the thread's queue when there is no frame or the post fails.
  if (hwnd != nullptr && PostMessageA(hwnd, kMsgKitQuit, 0, 0)) return;
  if (nFrameThreadId != 0) PostThreadMessageA(nFrameThreadId, WM_QUIT, 0, 0);
}

void ODFrameRequestShutdown(void) {
  // Only asks and returns at once; ODFrameShutdown is still needed to wait for the thread and
  // release the handles.
  if (hFrameThread != nullptr) FramePostQuit();
}

int ODFrameIsShown(void) { return hwndFrame.load() != nullptr; }

void ODFrameShutdown(void) {
  if (hFrameThread == nullptr) return;
  // The hook goes first, so the kernel stops asking for refreshes of a window that is closing.
  pfODKrnlStateChanged = nullptr;
  FramePostQuit();
  // Waits ten seconds at most, so a window thread that does not end cannot hold up the caller for
  // good.
  WaitForSingleObject(hFrameThread, kShutdownWaitMs);
  FrameCloseHandles();
}
