/*
** Fuzzes the door command line: the built-in splitter, od_split_cmd_line and the option parser.
**
** The input is a command-line text. Checked, besides the sanitizers' own checks:
**   - the splitter fits in the text's length plus one, never writes past a smaller output, and
**     splits an ASCII text the same in its narrow and wide forms;
**   - a split vector holds its count of terminated elements and a null after them;
**   - after parsing (with a plain last word, so no option lacks its value; help returns through
**     the application's help hook), every text field of the control block is terminated and a
**     port or handle given on the line is the one the control block holds.
*/
#include <csetjmp>
#include <sanitizer/lsan_interface.h>
#include <string>
#include <vector>

#include "ODCmdLn.h"
#include "ODInEx.h"
#include "doorkit.h"
#include "fuzzsupport.h"

static jmp_buf HelpShown;

static void HelpHook(void) { longjmp(HelpShown, 1); }

static void CheckSplitter(const std::string &text) {
  std::vector<char> Out(text.size() + 1 + 8, 'Z');
  int nCount = -1;
  FuzzCheck(ODCmdLnSplitBuiltIn(text.c_str(), Out.data(), text.size() + 1, 64, &nCount) == 1, "the text's length does not suffice");
  FuzzCheck(nCount >= 0 && nCount <= 64, "element count");
  for (size_t i = text.size() + 1; i < Out.size(); ++i) FuzzCheck(Out[i] == 'Z', "split past its output");

  size_t nSmall = text.size() / 2;
  std::vector<char> Small(nSmall + 8, 'Z');
  int nSmallCount = 0;
  ODCmdLnSplitBuiltIn(text.c_str(), Small.data(), nSmall, 64, &nSmallCount);
  for (size_t i = nSmall; i < Small.size(); ++i) FuzzCheck(Small[i] == 'Z', "split past a small output");

  for (unsigned char ch : text)
    if (ch >= 0x80) return;
  std::wstring wide(text.begin(), text.end());
  std::vector<wchar_t> WideOut(wide.size() + 1);
  int nWideCount = -1;
  FuzzCheck(ODCmdLnSplitBuiltIn(wide.c_str(), WideOut.data(), WideOut.size(), 64, &nWideCount) == 1 &&
                nWideCount == nCount,
            "wide split differs");
  size_t nAt = 0;
  for (int i = 0; i < nCount; ++i) {
    std::string narrow(Out.data() + nAt);
    std::wstring wideElement(WideOut.data() + nAt);
    FuzzCheck(std::wstring(narrow.begin(), narrow.end()) == wideElement, "wide element differs");
    nAt += narrow.size() + 1;
  }
}

template <size_t N> static void CheckTerminated(const char (&szField)[N]) {
  FuzzCheck(FuzzTerminated(szField), "a control-block field is not terminated");
}

static void ResetCommandLineState(void) {
  od_control = tODControl{};
  bODCommandLineParsed = 0;
  bODCmdLnSpeedGiven = 0;
  bODCmdLnPortGiven = 0;
  nODCmdLnForcedPort = 0;
  bODCmdLnHandleGiven = 0;
}

static void CheckParse(const std::string &text) {
  const std::string line = text + " x";
  int nCount = 0;
  char **papszArgs = od_split_cmd_line(line.c_str(), &nCount);
  if (papszArgs == nullptr) return;
  FuzzCheck(nCount >= 1 && papszArgs[nCount] == nullptr, "vector not closed by a null");
  int bPlainLast = nCount >= 2 && strcmp(papszArgs[nCount - 1], "x") == 0;
  od_free_split_cmd_line(papszArgs);
  if (!bPlainLast) return;

  ResetCommandLineState();
  od_control.cmd_line_help_hook = HelpHook;
  __lsan_disable(); /* a help request leaves the parser's split behind */
  if (setjmp(HelpShown) == 0) od_parse_cmd_line(line.c_str());
  __lsan_enable();
  CheckTerminated(od_control.user_name);
  CheckTerminated(od_control.user_location);
  CheckTerminated(od_control.system_name);
  CheckTerminated(od_control.drop_file_path);
  if (bODCmdLnPortGiven) FuzzCheck(nODCmdLnForcedPort == od_control.com_port, "forced port differs");
  if (bODCmdLnHandleGiven) FuzzCheck(nODCmdLnHandle == od_control.com_open_handle, "handle differs");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  if (nSize > 4000) return 0;
  std::string text = FuzzText(pbtData, nSize);
  CheckSplitter(text);
  CheckParse(text);
  return 0;
}
