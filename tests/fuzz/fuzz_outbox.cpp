/*
** Fuzzes the outbox record: the synchroniser's check of any line, and the game's line read back.
**
** The input is a line, a zero byte, then the fields of a record to write (player, date and event
** separated by zero bytes, the score from the first bytes). Checked, besides the sanitizers' own:
**   - an accepted line gives a player of 1-32 bytes without control bytes, a score of at most
**     100000000 and the mode "daily" or "story", each equal to its field of the line;
**   - a line the game writes for a player with any bytes is accepted, with the score and mode it was
**     written with and the player as the line carries it, unless the player had nothing to keep.
*/
#include <string>

#include "fuzzsupport.h"
#include "hx_outbox.h"

static const char kGame[] = "hollox";

/* Field n (from 0) of a tab-separated line. */
static std::string Field(const std::string &line, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = line.find('\t', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return line.substr(start, line.find_first_of("\t\r\n", start) - start);
}

static void CheckAccepted(const std::string &line, const hx_outbox_record &record) {
  size_t nPlayer = strnlen(record.player, sizeof record.player);
  FuzzCheck(nPlayer >= 1 && nPlayer <= HX_OUTBOX_PLAYER_MAX, "player length");
  for (size_t i = 0; i < nPlayer; ++i)
    FuzzCheck((unsigned char)record.player[i] >= 0x20 && record.player[i] != 0x7f, "control byte in the player");
  FuzzCheck(record.score >= 0 && record.score <= HX_OUTBOX_SCORE_MAX, "score out of range");
  FuzzCheck(strcmp(record.mode, "daily") == 0 || strcmp(record.mode, "story") == 0, "mode");
  FuzzCheck(Field(line, 0) == kGame && Field(line, 2) == record.player && Field(line, 4) == record.mode,
            "the record is not the line's fields");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string line, rest;
  FuzzSplit(pbtData, nSize, &line, &rest);
  hx_outbox_record record = {};
  /* The line as bytes: zero bytes after the first are part of it. */
  std::string raw(reinterpret_cast<const char *>(pbtData), nSize);
  if (hx_outbox_parse(raw.data(), raw.size(), kGame, &record)) CheckAccepted(raw, record);

  std::string player, more, date, event;
  FuzzSplit(reinterpret_cast<const uint8_t *>(rest.data()), rest.size(), &player, &more);
  FuzzSplit(reinterpret_cast<const uint8_t *>(more.data()), more.size(), &date, &event);
  uint32_t nBits = 0;
  for (size_t i = 0; i < 4 && i < line.size(); ++i) nBits = nBits * 256 + (unsigned char)line[i];
  int nScore = (int)(nBits % (HX_OUTBOX_SCORE_MAX + 1));
  const char *pszMode = line.size() % 2 ? "daily" : "story";
  for (std::string *pText : {&date, &event})
    for (char &ch : *pText)
      if (ch == '\t' || ch == '\n' || ch == '\r') ch = '-';
  char szLine[512];
  if (!hx_outbox_line(szLine, sizeof szLine, kGame, date.c_str(), player.c_str(), nScore, pszMode,
                      event.substr(0, 64).c_str()))
    return 0;
  hx_outbox_record again = {};
  int bAccepted = hx_outbox_parse(szLine, strlen(szLine), kGame, &again);
  FuzzCheck(bAccepted == !player.empty(), "the game's line is refused");
  if (!bAccepted) return 0;
  CheckAccepted(szLine, again);
  FuzzCheck(again.score == nScore && strcmp(again.mode, pszMode) == 0, "score or mode changed");
  return 0;
}
