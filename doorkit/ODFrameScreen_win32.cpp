/*
** ODFrameScreen_win32.cpp - the screen child of the local window. A timer compares the local
** window's text buffer with what was last drawn and repaints when it changed; the caret follows
** the buffer's cursor. Keys typed here go into the input queue marked local.
*/
#include "ODFrameScreen.h"

#include <windows.h>

#include <cstring>

#include "ODFrame.h"
#include "ODScrn.h"

enum { kScreenTimer = 1, kScreenTimerMs = 100 };
enum { kCells = kODScrnLocalWidth * kODScrnLocalHeight };

static const char szScreenClass[] = "ODScreen";
static HWND hwndScreen = nullptr;
static HFONT hScreenFont = nullptr;
static int nCellWidth = 8, nCellHeight = 12;
static uint16_t anShown[kCells];
static int nCaretColumn = -1, nCaretRow = -1;
static int bHasFocus = 0;

/* The sixteen PC text colours. */
static const COLORREF aPalette[16] = {
    RGB(0, 0, 0),       RGB(0, 0, 170),     RGB(0, 170, 0),     RGB(0, 170, 170),
    RGB(170, 0, 0),     RGB(170, 0, 170),   RGB(170, 85, 0),    RGB(170, 170, 170),
    RGB(85, 85, 85),    RGB(85, 85, 255),   RGB(85, 255, 85),   RGB(85, 255, 255),
    RGB(255, 85, 85),   RGB(255, 85, 255),  RGB(255, 255, 85),  RGB(255, 255, 255)};

/* Copies the buffer; 1 when anything differs from what is shown. */
static int ScreenCopyCells(uint16_t *pnCells) {
  int bChanged = 0;
  for (int nRow = 0; nRow < kODScrnLocalHeight; ++nRow)
    for (int nColumn = 0; nColumn < kODScrnLocalWidth; ++nColumn) {
      uint16_t nCell = ODScrnCell(nColumn, nRow);
      int nAt = nRow * kODScrnLocalWidth + nColumn;
      if (pnCells[nAt] != nCell) bChanged = 1;
      pnCells[nAt] = nCell;
    }
  return bChanged;
}

/* The buffer's cursor in absolute 0-based cells. */
static void ScreenCursor(int *pnColumn, int *pnRow) {
  tODScrnTextInfo Info;
  ODScrnGetTextInfo(&Info);
  *pnColumn = Info.nLeft - 1 + Info.nCursorColumn - 1;
  *pnRow = Info.nTop - 1 + Info.nCursorRow - 1;
}

static void ScreenPlaceCaret(void) {
  if (!bHasFocus) return;
  SetCaretPos(nCaretColumn * nCellWidth, nCaretRow * nCellHeight + nCellHeight - 2);
}

/* Draws each row as runs of one attribute. */
static void ScreenPaint(HWND hwnd) {
  PAINTSTRUCT Paint;
  HDC hdc = BeginPaint(hwnd, &Paint);
  HGDIOBJ hOldFont = SelectObject(hdc, hScreenFont);
  for (int nRow = 0; nRow < kODScrnLocalHeight; ++nRow) {
    int nColumn = 0;
    while (nColumn < kODScrnLocalWidth) {
      const uint16_t *pnRow = &anShown[nRow * kODScrnLocalWidth];
      uint8_t btAttribute = (uint8_t)(pnRow[nColumn] >> 8);
      char achRun[kODScrnLocalWidth];
      int nRun = 0;
      while (nColumn + nRun < kODScrnLocalWidth && (uint8_t)(pnRow[nColumn + nRun] >> 8) == btAttribute) {
        char ch = (char)(pnRow[nColumn + nRun] & 0xFF);
        achRun[nRun++] = ch == '\0' ? ' ' : ch;
      }
      SetTextColor(hdc, aPalette[btAttribute & 0x0F]);
      SetBkColor(hdc, aPalette[(btAttribute >> 4) & 0x07]);
      RECT Cells = {nColumn * nCellWidth, nRow * nCellHeight, (nColumn + nRun) * nCellWidth,
                    (nRow + 1) * nCellHeight};
      ExtTextOutA(hdc, Cells.left, Cells.top, ETO_OPAQUE | ETO_CLIPPED, &Cells, achRun, (UINT)nRun, nullptr);
      nColumn += nRun;
    }
  }
  SelectObject(hdc, hOldFont);
  EndPaint(hwnd, &Paint);
}

/* Keys without a character that the door sees as 0 and a scan code. */
static int ScreenIsExtendedKey(WPARAM nKey) {
  switch (nKey) {
  case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
  case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE: return 1;
  default: return nKey >= VK_F1 && nKey <= VK_F12;
  }
}

static void ScreenTick(HWND hwnd) {
  if (ScreenCopyCells(anShown)) InvalidateRect(hwnd, nullptr, FALSE);
  int nColumn, nRow;
  ScreenCursor(&nColumn, &nRow);
  if (nColumn != nCaretColumn || nRow != nCaretRow) {
    nCaretColumn = nColumn;
    nCaretRow = nRow;
    ScreenPlaceCaret();
  }
}

static LRESULT CALLBACK ScreenWindowProc(HWND hwnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  switch (nMessage) {
  case WM_TIMER: ScreenTick(hwnd); return 0;
  case WM_PAINT: ScreenPaint(hwnd); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
  case WM_SETFOCUS:
    bHasFocus = 1;
    CreateCaret(hwnd, nullptr, nCellWidth, 2);
    ScreenPlaceCaret();
    ShowCaret(hwnd);
    return 0;
  case WM_KILLFOCUS:
    bHasFocus = 0;
    DestroyCaret();
    return 0;
  case WM_CHAR: ODFrameLocalKey(0, (uint8_t)wParam); return 0;
  case WM_KEYDOWN:
    if (ScreenIsExtendedKey(wParam)) ODFrameLocalKey(1, (uint8_t)((lParam >> 16) & 0xFF));
    return 0;
  case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
  case WM_DESTROY: KillTimer(hwnd, kScreenTimer); return 0;
  }
  return DefWindowProcA(hwnd, nMessage, wParam, lParam);
}

/* The OEM fixed font draws the code page 437 characters the door sends. */
static void ScreenChooseFont(void) {
  hScreenFont = (HFONT)GetStockObject(OEM_FIXED_FONT);
  HDC hdc = GetDC(nullptr);
  HGDIOBJ hOld = SelectObject(hdc, hScreenFont);
  TEXTMETRICA Metrics;
  if (GetTextMetricsA(hdc, &Metrics)) {
    nCellWidth = Metrics.tmAveCharWidth > 0 ? Metrics.tmAveCharWidth : 8;
    nCellHeight = Metrics.tmHeight > 0 ? Metrics.tmHeight : 12;
  }
  SelectObject(hdc, hOld);
  ReleaseDC(nullptr, hdc);
}

int ODFrameScreenStart(void *hParent, void *hInstance, int nLeft, int nTop) {
  WNDCLASSA Class;
  ZeroMemory(&Class, sizeof Class);
  Class.lpfnWndProc = ScreenWindowProc;
  Class.hInstance = (HINSTANCE)hInstance;
  Class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_IBEAM);
  Class.lpszClassName = szScreenClass;
  if (!RegisterClassA(&Class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  ScreenChooseFont();
  memset(anShown, 0xFF, sizeof anShown);
  nCaretColumn = nCaretRow = -1;
  int nWidth, nHeight;
  ODFrameScreenSize(&nWidth, &nHeight);
  hwndScreen = CreateWindowExA(WS_EX_CLIENTEDGE, szScreenClass, "", WS_CHILD | WS_VISIBLE, nLeft, nTop,
                               nWidth, nHeight, (HWND)hParent, nullptr, (HINSTANCE)hInstance, nullptr);
  if (hwndScreen == nullptr) return 0;
  ScreenTick(hwndScreen);
  SetTimer(hwndScreen, kScreenTimer, kScreenTimerMs, nullptr);
  return 1;
}

void ODFrameScreenStop(void) {
  if (hwndScreen != nullptr && IsWindow(hwndScreen)) DestroyWindow(hwndScreen);
  hwndScreen = nullptr;
}

/* The cells plus the client edge on each side. */
void ODFrameScreenSize(int *pnWidth, int *pnHeight) {
  int nEdgeX = 2 * GetSystemMetrics(SM_CXEDGE), nEdgeY = 2 * GetSystemMetrics(SM_CYEDGE);
  *pnWidth = kODScrnLocalWidth * nCellWidth + nEdgeX;
  *pnHeight = kODScrnLocalHeight * nCellHeight + nEdgeY;
}

void ODFrameScreenMoveTo(int nTop) {
  if (hwndScreen == nullptr) return;
  SetWindowPos(hwndScreen, nullptr, 0, nTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ODFrameScreenFocus(void) {
  if (hwndScreen != nullptr) SetFocus(hwndScreen);
}
