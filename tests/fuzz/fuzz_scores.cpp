/*
** Fuzzes the score store's readers: score files (read_scores) and the daily lock file.
**
** The first input byte picks the file; the rest is its text. Checked, besides the sanitizers':
**   - a score file gives at most one record per line and at most 512, best first, each with a date
**     and a name that are terminated and hold no tab or line feed;
**   - the daily lock holds a caller's day only when a line of the file begins with that caller, a
**     tab and a number that is the day, and whatever lines come before it, a caller's line on a line
**     of its own is found.
*/
#include <string>

#include "fuzzsupport.h"
#include "scores.h"
#include "state.h"

using namespace hollox;

static const char kWho[] = "data/profile-0123456789abcdef.tsv";
static const int kStamp = 2026303;

static void CheckField(const char *pszField, size_t nSize) {
  size_t nLength = strnlen(pszField, nSize);
  FuzzCheck(nLength < nSize, "a field is not terminated");
  FuzzCheck(strcspn(pszField, "\t\n") == nLength, "a field holds a tab or a line feed");
}

static void CheckScores(const uint8_t *pbtData, size_t nSize, int bDaily) {
  FuzzWriteFile(bDaily ? "data/daily.tsv" : "data/story.tsv", pbtData, nSize);
  static score_record records[kScoreListMax];
  int nCount = read_scores(records, bDaily);
  size_t nLines = 0;
  for (size_t i = 0; i < nSize; ++i) nLines += pbtData[i] == '\n' || i + 1 == nSize;
  FuzzCheck(nCount >= 0 && nCount <= kScoreListMax && (size_t)nCount <= nLines, "record count");
  for (int i = 0; i < nCount; ++i) {
    CheckField(records[i].date, sizeof records[i].date);
    CheckField(records[i].name, sizeof records[i].name);
    if (i > 0) FuzzCheck(records[i - 1].score >= records[i].score, "not best first");
  }
}

static int LockHolds(const std::string &text) {
  std::string path = FuzzWriteFile("data/daily-lock.tsv", text.data(), text.size());
  FILE *pFile = fopen(path.c_str(), "r");
  FuzzCheck(pFile != nullptr, "cannot open the lock file");
  int bHolds = daily_lock_holds(pFile, kWho, kStamp);
  fclose(pFile);
  return bHolds;
}

/* 1 when a line of text begins with the caller and a tab, and its number there is the day. */
static bool HasCallersLine(const std::string &text) {
  const std::string head = std::string(kWho) + "\t";
  for (size_t nAt = 0; nAt <= text.size(); nAt = text.find('\n', nAt) + 1) {
    if (text.compare(nAt, head.size(), head) == 0 && strtol(text.c_str() + nAt + head.size(), nullptr, 10) == kStamp)
      return true;
    if (text.find('\n', nAt) == std::string::npos) break;
  }
  return false;
}

static void CheckLock(const uint8_t *pbtData, size_t nSize) {
  std::string text(reinterpret_cast<const char *>(pbtData), nSize);
  if (LockHolds(text)) FuzzCheck(HasCallersLine(text), "a day held without the caller's line");
  const std::string line = std::string(kWho) + "\t" + std::to_string(kStamp);
  FuzzCheck(LockHolds(text + "\n" + line + "\n") == 1, "lines before the caller's hid it");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  if (nSize == 0) return 0;
  FuzzInWorkDir here;
  std::filesystem::create_directories("data");
  int nKind = pbtData[0] % 3;
  if (nKind == 2) CheckLock(pbtData + 1, nSize - 1);
  else CheckScores(pbtData + 1, nSize - 1, nKind);
  return 0;
}
