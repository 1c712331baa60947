/*
** The door command line: splitting a command-line text, reading the BBS's options into the control
** block, and the ways the process ends (missing value, help, wrong entry point).
**
** The Linux build is the door (GUI) kind and a Windows test executable is a console program, so each
** test goes through the entry that fits the running program; the other entry must refuse.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ODCmdLn.h"
#include "ODInEx.h"
#include "ODPlat.h"
#include "ODSync.h"
#include "doorkit.h"

static int IsDoorKind(void) { return ODPlatProgramKind() == kODProgramKindWindowsGui; }

/* Splits and parses pszText through the entry this program is meant to use. */
static void ParseText(const char *pszText) {
  if (IsDoorKind()) {
    od_parse_cmd_line(pszText);
    return;
  }
  int nCount = 0;
  char **papszArgs = od_split_cmd_line(pszText, &nCount);
  od_parse_cmd_line_cons(nCount, papszArgs);
  if (papszArgs != nullptr) od_free_split_cmd_line(papszArgs);
}

/* Calls the entry that does not fit this program. */
static void ParseTextWrongEntry(const char *pszText) {
  if (IsDoorKind()) {
    const char *apszArgs[] = {"door", pszText, nullptr};
    od_parse_cmd_line_cons(2, apszArgs);
  } else {
    od_parse_cmd_line(pszText);
  }
}

/* Everything a parse may touch, back to a clean slate (no session is ever started here). */
static void ResetCommandLineState(void) {
  memset(&od_control, 0, sizeof od_control);
  bODCommandLineParsed = 0;
  bODCmdLnSpeedGiven = 0;
  bODCmdLnPortGiven = 0;
  nODCmdLnForcedPort = 0;
  eODLifecycleState = kODLifecycleNotStarted;
}

class CmdLineTest : public ::testing::Test {
protected:
  void SetUp() override { ResetCommandLineState(); }
  void TearDown() override { ResetCommandLineState(); }
};

/* Death tests run first, before anything else has touched the process. */
class CmdLineDeathTest : public CmdLineTest {};

/* ---- Options ------------------------------------------------------------------------------ */

struct tOptionCase {
  const char *pszText;
  std::function<void(void)> preset; /* fields given a value before the parse, or empty */
  std::function<void(void)> check;  /* EXPECTs on the control block after it */
};

TEST_F(CmdLineTest, OptionsSetTheControlBlock) {
  const std::string sLongConfig(100, 'c');
  const std::string sLongDropPath(70, 'd');
  const std::string sConfigText = "-CFG " + sLongConfig;
  const std::string sDropText = "/dropfile " + sLongDropPath;
  const tOptionCase aCases[] = {
      {"", nullptr,
       [] {
         EXPECT_EQ(od_control.user_ansi, 1);
         EXPECT_EQ(od_control.user_time_left, 60);
         EXPECT_EQ(bODCommandLineParsed, 1);
       }},
      {"/local", nullptr, [] { EXPECT_EQ(od_control.force_local, 1); }},
      {"-LoCaL", nullptr, [] { EXPECT_EQ(od_control.force_local, 1); }},
      {"-P COM2", nullptr,
       [] {
         EXPECT_EQ(od_control.com_port, 1);
         EXPECT_EQ(bODCmdLnPortGiven, 1);
         EXPECT_EQ(nODCmdLnForcedPort, 1);
       }},
      {"/port 1", nullptr,
       [] {
         EXPECT_EQ(od_control.com_port, 1);
         EXPECT_EQ(nODCmdLnForcedPort, 1);
       }},
      {"-p com10", nullptr, [] { EXPECT_EQ(od_control.com_port, 9); }},
      {"-b 38400", nullptr,
       [] {
         EXPECT_EQ(od_control.remote_bps, 38400u);
         EXPECT_EQ(bODCmdLnSpeedGiven, 1);
         EXPECT_EQ(bODCmdLnPortGiven, 0);
       }},
      {"-USERNAME John Q Public -N 3", nullptr,
       [] {
         EXPECT_STREQ(od_control.user_name, "John Q Public");
         EXPECT_EQ(od_control.node_number, 3);
       }},
      /* 43 characters joined: the first 35 stay, cutting the fourth word; the fifth is dropped. */
      {"-USERNAME Alexander Maximilian Bartholomew Fitzgerald Smythe -L", nullptr,
       [] {
         EXPECT_STREQ(od_control.user_name, "Alexander Maximilian Bartholomew Fi");
         EXPECT_EQ(od_control.force_local, 1);
       }},
      {"-LOCATION Springfield Ohio United States", nullptr,
       [] { EXPECT_STREQ(od_control.user_location, "Springfield Ohio United S"); }},
      {"-USERNAME -N 3", [] { strcpy(od_control.user_name, "Old"); },
       [] {
         EXPECT_STREQ(od_control.user_name, "");
         EXPECT_EQ(od_control.node_number, 3);
       }},
      /* Two blanks inside the quotes survive: the name came as one argument, not as joined words. */
      {"-BBSNAME \"Hollow  Hills\" -NODE 2", nullptr,
       [] {
         EXPECT_STREQ(od_control.system_name, "Hollow  Hills");
         EXPECT_EQ(od_control.node_number, 2);
       }},
      {"-D \"C:\\BBS Node 1\\door32.sys\"", nullptr,
       [] { EXPECT_STREQ(od_control.drop_file_path, "C:\\BBS Node 1\\door32.sys"); }},
      {sDropText.c_str(), nullptr,
       [&] { EXPECT_EQ(std::string(od_control.drop_file_path), sLongDropPath.substr(0, 59)); }},
      {sConfigText.c_str(), nullptr,
       [&] {
         ASSERT_NE(od_control.config_file_name, nullptr);
         EXPECT_EQ(std::string(od_control.config_file_name), sLongConfig.substr(0, 79));
       }},
      {"-SOCKET +123", nullptr,
       [] {
         EXPECT_EQ(od_control.com_open_handle, 123u);
         EXPECT_EQ(od_control.com_use_socket, 1);
         EXPECT_EQ(od_control.error_code, 0);
       }},
      {"-HANDLE 4294967295", nullptr,
       [] {
         EXPECT_EQ(od_control.com_open_handle, 4294967295u);
         EXPECT_EQ(od_control.com_use_socket, 0);
       }},
      {"-ADDRESS 3F8 -IRQ 4", nullptr,
       [] {
         EXPECT_EQ(od_control.com_address, 0x3F8);
         EXPECT_EQ(od_control.com_irq, 4);
       }},
      {"-address 0x2f8", nullptr, [] { EXPECT_EQ(od_control.com_address, 0x2F8); }},
      /* Lenient numbers: leading spaces and a sign count, the rest is ignored, no digits is 0. */
      {"-N 12abc -MAXTIME \"  30\" -TIMELEFT -5", nullptr,
       [] {
         EXPECT_EQ(od_control.node_number, 12);
         EXPECT_EQ(od_control.max_door_time, 30);
         EXPECT_EQ(od_control.user_time_left, -5);
       }},
      {"-SECURITY abc", [] { od_control.user_security = 9; },
       [] { EXPECT_EQ(od_control.user_security, 0); }},
      {"-NOFOSSIL -nofifo /Silent -CP437UTF8", nullptr,
       [] {
         EXPECT_EQ(od_control.com_no_fossil, 1);
         EXPECT_EQ(od_control.com_no_fifo, 1);
         EXPECT_EQ(od_control.silent, 1);
         EXPECT_EQ(od_control.cp437_to_utf8, 1);
       }},
      /* Unknown options and stray words take nothing with them; -PERSONALITY takes its name. */
      {"stray -FOO 5 -PERSONALITY PCBoard -N 7", nullptr,
       [] { EXPECT_EQ(od_control.node_number, 7); }},
      {"-G 0", nullptr, [] { EXPECT_EQ(od_control.user_ansi, 0); }},
      {"-GRAPHICS n", nullptr, [] { EXPECT_EQ(od_control.user_ansi, 0); }},
      {"-G 0 -G", nullptr, [] { EXPECT_EQ(od_control.user_ansi, 1); }},
      {"-G 0 -G 1", nullptr, [] { EXPECT_EQ(od_control.user_ansi, 1); }},
      /* An option after -G is an option, not -G's value. */
      {"-G 0 -G -L", nullptr,
       [] {
         EXPECT_EQ(od_control.user_ansi, 1);
         EXPECT_EQ(od_control.force_local, 1);
       }},
  };
  for (const tOptionCase &c : aCases) {
    SCOPED_TRACE(c.pszText);
    ResetCommandLineState();
    if (c.preset) c.preset();
    ParseText(c.pszText);
    c.check();
  }
}

/* A bad -HANDLE or -SOCKET value is refused with error 3, leaves the handle alone, and is skipped
** without stopping the parse. */
TEST_F(CmdLineTest, BadHandleValuesAreRefused) {
  const char *const apszCases[] = {
      "-SOCKET 12a -N 4",  "-HANDLE 4294967296 -N 4", "-SOCKET 99999999999999999999 -N 4",
      "-HANDLE -5 -N 4",   "-SOCKET + -N 4",          "-HANDLE \" 5\" -N 4",
      "-HANDLE \"\" -N 4",
  };
  for (const char *pszText : apszCases) {
    SCOPED_TRACE(pszText);
    ResetCommandLineState();
    od_control.com_open_handle = 77;
    ParseText(pszText);
    EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
    EXPECT_EQ(od_control.com_open_handle, 77u);
    EXPECT_EQ(od_control.com_use_socket, 0);
    EXPECT_EQ(od_control.node_number, 4);
  }
}

TEST_F(CmdLineTest, NothingIsParsedOnceTheSessionEnds) {
  eODLifecycleState = kODLifecycleExitPending;
  ParseText("-N 9 -L");
  EXPECT_EQ(od_control.node_number, 0);
  EXPECT_EQ(od_control.force_local, 0);
  EXPECT_EQ(bODCommandLineParsed, 0);
  int nCount = 5;
  EXPECT_EQ(od_split_cmd_line("a b", &nCount), nullptr);
  EXPECT_EQ(nCount, 0);
}

TEST_F(CmdLineTest, NullArgumentsAreRefused) {
  int nCount = 5;
  EXPECT_EQ(od_split_cmd_line(nullptr, &nCount), nullptr);
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  EXPECT_EQ(nCount, 0);

  od_control.error_code = 0;
  EXPECT_EQ(od_split_cmd_line("a", nullptr), nullptr);
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);

  od_control.error_code = 0;
  od_free_split_cmd_line(nullptr);
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);

  /* A null text (door entry) or a null vector (console entry) parses nothing. */
  od_control.error_code = 0;
  if (IsDoorKind())
    od_parse_cmd_line(nullptr);
  else
    od_parse_cmd_line_cons(3, nullptr);
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  EXPECT_EQ(bODCommandLineParsed, 0);
  EXPECT_EQ(od_control.user_time_left, 0);
}

/* ---- Splitting ---------------------------------------------------------------------------- */

struct tSplitCase {
  const char *pszText;
  std::vector<std::string> elements; /* what the built-in splitter gives for the text alone */
};

static const tSplitCase aSplitCases[] = {
    {"a b", {"a", "b"}},
    {"a\tb  \t c ", {"a", "b", "c"}},
    {"\"a b\" c", {"a b", "c"}},
    {"a\"b c\"d", {"ab cd"}},
    {"x\"y", {"xy"}},
    {"\"\" b", {"", "b"}},
    {R"(a\\"b c")", {R"(a\b c)"}},
    {R"(a\"b c)", {R"(a"b)", "c"}},
    {R"(a\\\"b)", {R"(a\"b)"}},
    {R"(a\\\\"b c")", {R"(a\\b c)"}},
    {R"(a\b\\c d\\)", {R"(a\b\\c)", R"(d\\)"}},
    {R"("a\"b")", {R"(a"b)"}},
    {R"("a""b c")", {R"(a"b)", "c"}},
    {R"("a"""b")", {R"(a"b)"}},
    {" a", {"", "a"}},
    {"\ta b", {"", "a", "b"}},
    {"", {}},
};

static std::vector<std::string> BuiltInSplit(const char *pszText) {
  std::vector<char> out(strlen(pszText) + 1);
  int nCount = -1;
  EXPECT_EQ(ODCmdLnSplitBuiltIn(pszText, out.data(), out.size(), OD_CMDLN_MAX_ELEMENTS, &nCount), 1);
  std::vector<std::string> elements;
  const char *p = out.data();
  for (int i = 0; i < nCount; ++i, p += strlen(p) + 1) elements.push_back(p);
  return elements;
}

/* The wide splitter on an ASCII text, narrowed back. */
static std::vector<std::string> BuiltInSplitWide(const char *pszText) {
  std::wstring sWide(pszText, pszText + strlen(pszText));
  std::vector<wchar_t> out(sWide.size() + 1);
  int nCount = -1;
  EXPECT_EQ(ODCmdLnSplitBuiltIn(sWide.c_str(), out.data(), out.size(), OD_CMDLN_MAX_ELEMENTS, &nCount),
            1);
  std::vector<std::string> elements;
  const wchar_t *p = out.data();
  for (int i = 0; i < nCount; ++i, p += wcslen(p) + 1) {
    std::string s;
    for (const wchar_t *q = p; *q; ++q) s += (char)*q;
    elements.push_back(s);
  }
  return elements;
}

/* The arguments (element 1 on) of od_split_cmd_line, which also checks the closing null. */
static std::vector<std::string> KitSplitArguments(const char *pszText) {
  int nCount = -1;
  char **papszArgs = od_split_cmd_line(pszText, &nCount);
  std::vector<std::string> args;
  if (papszArgs == nullptr) {
    ADD_FAILURE() << "od_split_cmd_line failed";
    return args;
  }
  for (int i = 1; i < nCount; ++i) args.push_back(papszArgs[i]);
  EXPECT_EQ(papszArgs[nCount], nullptr);
  od_free_split_cmd_line(papszArgs);
  return args;
}

/*
** The built-in splitter (both widths) gives the table's elements; od_split_cmd_line, which uses the
** shell's splitter on Windows, gives the same arguments (a leading blank is then only a separator).
*/
TEST_F(CmdLineTest, SplittingFollowsTheShellConventions) {
  for (const tSplitCase &c : aSplitCases) {
    SCOPED_TRACE(std::string("text: [") + c.pszText + "]");
    EXPECT_EQ(BuiltInSplit(c.pszText), c.elements);
    EXPECT_EQ(BuiltInSplitWide(c.pszText), c.elements);
    std::vector<std::string> args = c.elements;
    if (c.pszText[0] == ' ' || c.pszText[0] == '\t') args.erase(args.begin());
    EXPECT_EQ(KitSplitArguments(c.pszText), args);
  }
}

TEST_F(CmdLineTest, ElementZeroIsTheProgramsOwnName) {
  int nCount = 0;
  char **papszArgs = od_split_cmd_line("", &nCount);
  ASSERT_NE(papszArgs, nullptr);
  EXPECT_EQ(nCount, 1);
  EXPECT_NE(strstr(papszArgs[0], "test_cmdline"), nullptr) << papszArgs[0];
  EXPECT_EQ(papszArgs[1], nullptr);
  od_free_split_cmd_line(papszArgs);
}

/* At most 4096 elements, program name included; the vector stays closed by its null. */
TEST_F(CmdLineTest, SplittingStopsAt4096Elements) {
  std::string sText;
  for (int i = 0; i < 5000; ++i) sText += i == 4094 ? "last " : "a ";
  int nCount = 0;
  char **papszArgs = od_split_cmd_line(sText.c_str(), &nCount);
  ASSERT_NE(papszArgs, nullptr);
  ASSERT_EQ(nCount, 4096);
  EXPECT_STREQ(papszArgs[4095], "last");
  EXPECT_EQ(papszArgs[4096], nullptr);
  od_free_split_cmd_line(papszArgs);

  std::vector<char> out(sText.size() + 1);
  nCount = 0;
  EXPECT_EQ(ODCmdLnSplitBuiltIn(sText.c_str(), out.data(), out.size(), OD_CMDLN_MAX_ELEMENTS, &nCount),
            1);
  EXPECT_EQ(nCount, 4096);
}

/* The splitter never writes past a short output; it says so instead. */
TEST_F(CmdLineTest, BuiltInSplitterRespectsTheOutputSize) {
  char achOut[8];
  memset(achOut, '#', sizeof achOut);
  int nCount = -1;
  EXPECT_EQ(ODCmdLnSplitBuiltIn("abcdef ghij", achOut, 5, OD_CMDLN_MAX_ELEMENTS, &nCount), 0);
  EXPECT_EQ(std::string(achOut + 5, 3), "###");
}

/* ---- Ways the process ends ---------------------------------------------------------------- */

/*
** Where a death-test child leaves its standard output or error: in the working directory (the
** build tree under CTest), named only by the tag, so that a Windows child, which runs the test
** body again, picks the same file and two build trees never share one.
*/
static std::string CapturePath(const char *pszTag) {
  std::filesystem::path path = std::filesystem::current_path() /
                               (std::string("test_cmdline-") + pszTag + ".out");
  return path.string();
}

static std::string ReadTextFile(const std::string &sPath) {
  std::string sText;
  FILE *pFile = fopen(sPath.c_str(), "r");
  if (pFile == nullptr) return "<no file>";
  char achBuffer[512];
  size_t nRead;
  while ((nRead = fread(achBuffer, 1, sizeof achBuffer, pFile)) > 0) sText.append(achBuffer, nRead);
  fclose(pFile);
  return sText;
}

enum tEntry { kFittingEntry, kWrongEntry };

/* Child: sends one stream to the capture file, then parses; returning at all is a failure. */
static void ParseCapturing(const char *pszPath, int bStderr, tEntry eEntry, const char *pszText) {
  fflush(stdout);
  fflush(stderr);
  if (freopen(pszPath, "w", bStderr ? stderr : stdout) == nullptr) exit(90);
  if (eEntry == kWrongEntry)
    ParseTextWrongEntry(pszText);
  else
    ParseText(pszText);
  exit(91);
}

/* Runs the parse in a child that must end with nExitCode; returns what it wrote to the stream. */
static std::string ExitOutput(const char *pszTag, int bStderr, tEntry eEntry, const char *pszText,
                              int nExitCode) {
  std::string sPath = CapturePath(pszTag);
  std::remove(sPath.c_str());
  EXPECT_EXIT(ParseCapturing(sPath.c_str(), bStderr, eEntry, pszText),
              ::testing::ExitedWithCode(nExitCode), "");
  std::string sOutput = ReadTextFile(sPath);
  std::remove(sPath.c_str());
  return sOutput;
}

TEST_F(CmdLineTest, ProgramKindIsKnown) {
  EXPECT_NE(ODPlatProgramKind(), kODProgramKindUnknown);
}

TEST_F(CmdLineDeathTest, NodeAsLastArgumentEndsTheProcess) {
  EXPECT_EQ(ExitOutput("node", 0, kFittingEntry, "-L -NODE", 1),
            "Missing parameter for option: -NODE\r\n");
}

TEST_F(CmdLineDeathTest, BbsNameAsLastArgumentEndsTheProcess) {
  EXPECT_EQ(ExitOutput("bbsname", 0, kFittingEntry, "-N 2 -BBSNAME", 1),
            "Missing parameter for option: -BBSNAME\r\n");
}

/* The message names the option as the BBS wrote it. */
TEST_F(CmdLineDeathTest, MissingValueIsNamedAsWritten) {
  EXPECT_EQ(ExitOutput("socket", 0, kFittingEntry, "/socket", 1),
            "Missing parameter for option: /socket\r\n");
}

static const char szHelpText[] =
    "(Note that some options can be overriden by configuration or drop files.)\n\n"
    "-C x or -CONFIG x\t- Specfies configuration filename.\n"
    "-L or -LOCAL\t- Causes door to operate in local mode, without requiring a drop file.\n"
    "-D or -DROPFILE x\t- Door information file directory and/or filename.\n"
    "-N x or -NODE x\t- Sets the node number to use.\n"
    "-B x or -BPS x\t- Sets the serial port <---> modem bps (baud) rate to use.\n"
    "-P x or -PORT x\t- Sets serial port to use. For COM1: use -P 0 or -P COM1, for COM2: use -P 1 or "
    "-P COM2, etc.\n"
    "-HANDLE x\t- Provides an already open serial port handle.\n"
    "-SOCKET x\t- Provides an already open TCP/IP socket descriptor.\n"
    "-SILENT\t\t- Operate in silent mode, with no local display.\n"
    "-MAXTIME x\t- Sets the maximum number of minutes that user will be permitted to access the door.\n"
    "-G or -GRAPHICS\t- Unless followed by 0 or N, turns on ANSI display mode.\n"
    "-BBSNAME x\t- Name of BBS.\n"
    "-USERNAME x\t- Name of user who is currently online.\n"
    "-TIMELEFT x\t- User's time remaining online.\n"
    "-SECURITY x\t- User's security level.\n"
    "-LOCATION x\t- Location from which user is calling.\n"
    "-?, -H or -HELP\t- Displays command-line help and exits.";

/* Here (Linux, or a Windows console program) the help goes to standard error under its title. */
TEST_F(CmdLineDeathTest, HelpShowsTheHelpTextAndExits) {
  EXPECT_EQ(ExitOutput("help", 1, kFittingEntry, "-N 2 -HELP -L", 1),
            std::string("DoorKit Command Line Options\n\n") + szHelpText + "\n");
}

TEST_F(CmdLineDeathTest, HelpTitleNamesTheProgram) {
  strcpy(od_control.program_name, "HOLLOX");
  std::string sOutput = ExitOutput("help-title", 1, kFittingEntry, "/?", 1);
  EXPECT_EQ(sOutput.rfind("HOLLOX Command Line Options\n\n(Note", 0), 0u) << sOutput;
}

static void HelpHook(void) {
  fputs("application help\n", stderr);
  fflush(stderr);
}

TEST_F(CmdLineDeathTest, HelpHookRunsInsteadAndExitsWithZero) {
  od_control.cmd_line_help_hook = HelpHook;
  EXPECT_EQ(ExitOutput("help-hook", 1, kFittingEntry, "-h", 0), "application help\n");
}

/* The entry that does not fit the program is refused before any option is read. */
TEST_F(CmdLineDeathTest, WrongEntryPointEndsTheProcess) {
  std::string sExpected =
      IsDoorKind()
          ? "DoorKit: od_parse_cmd_line_cons() requires a Windows console executable, but the host "
            "uses Windows GUI. Use od_parse_cmd_line(command_line) and a non-Console DoorKit "
            "target.\n"
          : "DoorKit: od_parse_cmd_line() requires a Windows GUI executable, but the host uses "
            "Windows console. Use od_parse_cmd_line_cons(argc, argv) and "
            "DoorKit::SharedConsole/DoorKit::StaticConsole or define OD_WINDOWS_CONSOLE.\n";
  EXPECT_EQ(ExitOutput("wrong-entry", 1, kWrongEntry, "-HELP", 1), sExpected);
}
