/*
** Fuzzes HOLLOX-SYNC's leaderboard reply reader (sync_board_text) and the hall's read of its file.
**
** The input is a hub reply. Checked, besides the sanitizers' own checks:
**   - an accepted reply gives a text within its size of at most 20 lines, each "bbs\tplayer\tscore"
**     with a line feed, names of at most 32 bytes, and no control character in any field: no C0
**     byte, no DEL, no C1 control as a single byte or UTF-8 encoded;
**   - the hall shows each line whose names are not empty and whose score is a number as one entry,
**     with the same names (bytes beyond ASCII as "?") and score.
*/
#include <algorithm>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "hall.h"
#include "sync.h"

static std::vector<std::string> Split(const std::string &text, char chAt) {
  std::vector<std::string> parts;
  size_t nStart = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == chAt) {
      parts.push_back(text.substr(nStart, i - nStart));
      nStart = i + 1;
    }
  return parts;
}

/* The bytes of the UTF-8 sequence at field[i] when it is one of two bytes or more, else 0. */
static size_t SequenceAt(const std::string &field, size_t i) {
  unsigned char ch = (unsigned char)field[i];
  size_t n = ch >= 0xf0 && ch <= 0xf4 ? 4 : ch >= 0xe0 && ch <= 0xef ? 3 : ch >= 0xc2 && ch <= 0xdf ? 2 : 0;
  if (n == 0 || i + n > field.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (((unsigned char)field[i + k] & 0xc0) != 0x80) return 0;
  return n;
}

static void CheckField(const std::string &field) {
  for (size_t i = 0; i < field.size();) {
    unsigned char ch = (unsigned char)field[i];
    size_t n = SequenceAt(field, i);
    if (n > 0) {
      FuzzCheck(!(ch == 0xc2 && (unsigned char)field[i + 1] <= 0x9f), "a UTF-8 encoded C1 control");
      i += n;
      continue;
    }
    FuzzCheck(ch >= 0x20 && ch != 0x7f, "a C0 control or DEL");
    FuzzCheck(!(ch >= 0x80 && ch <= 0x9f), "a C1 control byte");
    ++i;
  }
}

/* What the hall shows of a name: printable ASCII, the rest as "?", at most 47 characters. */
static std::string Shown(const std::string &name) {
  std::string shown = name.substr(0, hollox::kBoardFieldMax);
  for (char &ch : shown)
    if ((unsigned char)ch < 32 || (unsigned char)ch > 126) ch = '?';
  return shown;
}

static bool IsScore(const std::string &score) {
  if (score.empty() || score.size() > 9) return false;
  size_t i = score[0] == '-' ? 1 : 0;
  if (i == score.size()) return false;
  for (; i < score.size(); ++i)
    if (score[i] < '0' || score[i] > '9') return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string reply = FuzzText(pbtData, nSize);
  static char szText[8192];
  if (!sync_board_text(reply.c_str(), szText, sizeof szText)) return 0;
  std::string text = szText;
  FuzzCheck(!text.empty() && text.back() == '\n', "text does not end a line");
  if (text == "\n") return 0;
  std::vector<std::string> lines = Split(text.substr(0, text.size() - 1), '\n');
  FuzzCheck(lines.size() <= 20, "more than 20 entries");
  for (const std::string &line : lines) {
    std::vector<std::string> fields = Split(line, '\t');
    FuzzCheck(fields.size() == 3, "a line is not three fields");
    FuzzCheck(fields[0].size() <= 32 && fields[1].size() <= 32, "a name longer than 32 bytes");
    for (const std::string &field : fields) CheckField(field);
  }

  std::string path = FuzzWriteFile("interbbs-daily.tsv", text.data(), text.size());
  FILE *pFile = fopen(path.c_str(), "r");
  FuzzCheck(pFile != nullptr, "cannot open the leaderboard");
  for (const std::string &line : lines) {
    std::vector<std::string> fields = Split(line, '\t');
    hollox::board_entry entry;
    int nGot = hollox::interbbs_next_entry(pFile, &entry);
    /* The hall's tab in "%47[^\t]\t%47[^\t]\t" skips the spaces that begin the next field. */
    std::string player = fields[1].substr(std::min(fields[1].find_first_not_of(' '), fields[1].size()));
    std::string score = fields[2].substr(std::min(fields[2].find_first_not_of(' '), fields[2].size()));
    bool bUsable = !fields[0].empty() && !player.empty() && IsScore(score);
    if (!bUsable) continue;
    FuzzCheck(nGot == 1, "the hall skips a usable line");
    FuzzCheck(Shown(fields[0]) == entry.bbs && Shown(player) == entry.player && std::stoi(score) == entry.score,
              "the hall shows another entry");
  }
  fclose(pFile);
  return 0;
}
