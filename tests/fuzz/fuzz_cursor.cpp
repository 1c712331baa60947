/*
** Fuzzes the upload cursor: its text parser, the file reader and the text it writes.
**
** Checked, besides the sanitizers' own checks:
**   - the file reader agrees with the parser on the same bytes (for files that fit its limit);
**   - an accepted cursor written out as text and as a file reads back as the same offset;
**   - every 64-bit offset made from the input survives the text round trip.
*/
#include <string>

#include "fuzzsupport.h"
#include "hx_cursor.h"

static void CheckRoundTrip(uint64_t nOffset, bool bThroughFile) {
  char szText[HX_CURSOR_TEXT_SIZE];
  hx_cursor_text(nOffset, szText);
  FuzzCheck(strnlen(szText, sizeof szText) < sizeof szText, "cursor text not terminated");
  uint64_t nAgain = ~nOffset;
  FuzzCheck(hx_cursor_parse(szText, &nAgain) == HX_CURSOR_OK && nAgain == nOffset, "cursor text reads back wrong");
  if (!bThroughFile) return;
  std::string path = FuzzWorkDir() + "/written.cursor";
  FuzzCheck(hx_cursor_write(path.c_str(), nOffset) == 1, "cursor file not written");
  nAgain = ~nOffset;
  FuzzCheck(hx_cursor_read(path.c_str(), &nAgain) == HX_CURSOR_OK && nAgain == nOffset, "cursor file reads back wrong");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string text = FuzzText(pbtData, nSize);
  uint64_t nOffset = 0;
  int nParsed = hx_cursor_parse(text.c_str(), &nOffset);
  FuzzCheck(nParsed == HX_CURSOR_OK || nParsed == HX_CURSOR_MALFORMED || nParsed == HX_CURSOR_OUT_OF_RANGE,
            "parse result");

  std::string path = FuzzWriteFile("input.cursor", text.data(), text.size());
  uint64_t nRead = 0;
  int nFile = hx_cursor_read(path.c_str(), &nRead);
  if (text.size() < HX_CURSOR_FILE_SIZE - 1) {
    FuzzCheck(nFile == nParsed, "file reader and parser disagree");
    if (nFile == HX_CURSOR_OK) FuzzCheck(nRead == nOffset, "file reader and parser give different offsets");
  }
  if (nParsed == HX_CURSOR_OK) CheckRoundTrip(nOffset, true);

  uint64_t nAny = 0;
  memcpy(&nAny, pbtData, nSize < sizeof nAny ? nSize : sizeof nAny);
  CheckRoundTrip(nAny, false);
  return 0;
}
