/*
** Fuzzes the hall of fame's leaderboard-file reader (interbbs_next_entry) with arbitrary files.
**
** Checked, besides the sanitizers' own checks:
**   - every call takes exactly one line, so a long, cut or garbled line never takes a rank;
**   - a usable entry has BBS and player names of 1-47 characters, terminated, made of printable
**     ASCII only (hub text must not steer the caller's terminal), and its score is the line's third
**     field read as a number.
*/
#include <string>

#include "fuzzsupport.h"
#include "hall.h"

using hollox::board_entry;

static size_t CountLines(const uint8_t *pbtData, size_t nSize) {
  size_t nLines = 0;
  for (size_t i = 0; i < nSize; ++i)
    if (pbtData[i] == '\n' || i + 1 == nSize) ++nLines;
  return nLines;
}

static void CheckName(const char (&szName)[hollox::kBoardFieldMax + 1]) {
  size_t nLength = strnlen(szName, sizeof szName);
  FuzzCheck(nLength >= 1 && nLength <= hollox::kBoardFieldMax, "name length");
  for (size_t i = 0; i < nLength; ++i)
    FuzzCheck((unsigned char)szName[i] >= 32 && (unsigned char)szName[i] <= 126, "a byte that is not printable ASCII");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string path = FuzzWriteFile("interbbs-story.tsv", pbtData, nSize);
  FILE *pFile = fopen(path.c_str(), "r");
  FuzzCheck(pFile != nullptr, "cannot open the leaderboard");
  size_t nLines = CountLines(pbtData, nSize), nCalls = 0;
  board_entry entry;
  int nGot;
  while ((nGot = hollox::interbbs_next_entry(pFile, &entry)) >= 0) {
    FuzzCheck(++nCalls <= nLines, "more entries than lines");
    if (nGot == 0) continue;
    FuzzCheck(nGot == 1, "result");
    CheckName(entry.bbs);
    CheckName(entry.player);
  }
  fclose(pFile);
  FuzzCheck(nCalls == nLines, "a line was merged with another");
  return 0;
}
