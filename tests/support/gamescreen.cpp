/*
** gamescreen.cpp - the game tests' session and screen readers.
*/
#include "gamescreen.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ODScrn.h"
#include "doorkit.h"
#include "kitsession.h"

// Guards sSent, which the drain thread appends to while the test's thread reads or clears it.
static std::mutex sSentLock;
static std::string sSent;
static std::atomic<int> bDrainStop{0};
static std::atomic<int> bKeepSent{0};
static std::thread sDrain;

/* Reads the caller's side until told to stop or the door closes it. */
static void DrainCaller(void) {
  char buffer[4096];
  while (!bDrainStop) {
    // The 20 ms limit lets the loop look at bDrainStop again even when the door sends nothing.
    if (TestSocketWaitReadable(TestKitPeer(), 20) <= 0) continue;
    long got = TestSocketReceive(TestKitPeer(), buffer, sizeof buffer);
    if (got <= 0) return;
    // Unwanted bytes are still received first, because reading them is what keeps the socket from
    // filling.
    if (!bKeepSent) continue;
    std::lock_guard<std::mutex> hold(sSentLock);
    sSent.append(buffer, (size_t)got);
  }
}

int TestGameSessionStart(int nFlags) {
  od_control.user_screen_rows = 24; /* the game's grid; the kit would assume 23 */
  od_control.input_queue_size = 4096;
  if (TestKitStartSocketSession() != 1) return 0;
  od_control.inactivity_seconds = 0;
  TestKitSetTerminal(kTestAnsi);
  // Set before the thread starts, so the first bytes it reads are already kept.
  bKeepSent = (nFlags & kGameSessionKeep) != 0;
  if (nFlags & (kGameSessionDrain | kGameSessionKeep)) {
    bDrainStop = 0;
    sDrain = std::thread(DrainCaller);
  }
  return 1;
}

void TestGameSessionStopDrain(void) {
  bDrainStop = 1;
  // Not joinable when no drain was started or it was joined before, so a repeated stop does
  // nothing.
  if (sDrain.joinable()) sDrain.join();
}

std::string TestGameSent(void) {
  std::lock_guard<std::mutex> hold(sSentLock);
  return sSent;
}

void TestGameForgetSent(void) {
  std::lock_guard<std::mutex> hold(sSentLock);
  sSent.clear();
}

int TestGameSentContains(const char *pszText) {
  // Sleeps before taking the lock, as the drain thread needs that lock to store what is still
  // arriving.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard<std::mutex> hold(sSentLock);
  return sSent.find(pszText) != std::string::npos;
}

void TestGameClearScreen(void) {
  TestKitSetTerminal(kTestAnsi);
  od_set_color(7, 0);
  od_clr_scr();
  while (od_key_pending()) od_get_key(0);
  TestKitDiscard();
}

// A cell holds the attribute above the low eight bits and the character in them: 0x0741 is "A"
// with attribute 7. The model counts from 0 and takes the column first, so (1, 1) here reads cell
// (0, 0).
int CharAt(int nRow, int nColumn) { return ODSessionScreenCell(nColumn - 1, nRow - 1) & 0xFF; }

int AttrAt(int nRow, int nColumn) { return ODSessionScreenCell(nColumn - 1, nRow - 1) >> 8; }

std::string ScreenText(int nRow, int nColumn, size_t nLength) {
  std::string text;
  for (size_t i = 0; i < nLength; ++i) text += (char)CharAt(nRow, nColumn + (int)i);
  return text;
}

// Both ends count, so columns 5 to 7 give three characters. A reversed range gives "" and never
// becomes a huge unsigned length.
std::string RowText(int nRow, int nFirst, int nLast) {
  return nLast >= nFirst ? ScreenText(nRow, nFirst, (size_t)(nLast - nFirst + 1)) : "";
}

std::string Text(int nRow, int nFirst, int nLast) {
  std::string text = RowText(nRow, nFirst, nLast);
  // Only trailing spaces go, leading ones stay; a blank range finds nothing and gives "".
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string ScreenRest(int nRow, int nColumn) { return Text(nRow, nColumn, 80); }

std::string ScreenDump(void) {
  std::string dump;
  for (int row = 1; row <= 24; ++row) dump += ScreenRest(row, 1) + "\n";
  return dump;
}

const std::string &TestTextNewline(void) {
  static std::string newline;
  // Worked out once and kept; if the probe gave nothing, the next call tries again.
  if (newline.empty()) {
    std::string probe = TestKitTempDir() + "/newline-probe.txt";
    FILE *file = fopen(probe.c_str(), "w");
    if (file != nullptr) {
      fputs("\n", file);
      fclose(file);
    }
    newline = TestKitReadFile(probe);
    remove(probe.c_str());
  }
  return newline;
}

time_t TestNoonUtc(int nYear, int nMonth, int nDay) {
  /* Days since 1970 of a proleptic Gregorian date, with March as the year's first month. */
  int y = nYear - (nMonth < 2);
  // Rounds down for negative years too: -1 gives era -1 and year 399 of it, where plain division
  // would give era 0.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yearOfEra = y - era * 400;
  int shifted = (nMonth + 10) % 12; /* March 0 ... February 11 */
  // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May.
  int dayOfYear = (153 * shifted + 2) / 5 + nDay - 1;
  int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
  // For that January day, y is 1969, era 4 and dayOfEra 135080, so days comes to 0.
  long long days = (long long)era * 146097 + dayOfEra - 719468;
  return (time_t)(days * 86400 + 12 * 3600);
}

time_t TestDay2026(int nMonth, int nDay) { return TestNoonUtc(2026, nMonth, nDay); }
