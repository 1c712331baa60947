/*
** The SysOp status line of a Windows GUI door, as a door of its own (statusdoor.cpp) meets it in a
** local session: with the local window shown, setting 0 draws the status rows 24 and 25 below an
** output area of rows 1 to 23 and setting 8 blanks them in grey; a bad setting is error 3. With
** -SILENT there is no local window and every setting is error 11. Personalities are taken either
** way. Needs an X display (ctest runs under xvfb-run from scripts/run-tests).
*/
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bbsnode.h"

#if !defined(STATUSDOOR_EXE)
#error "STATUSDOOR_EXE must name the status-line door"
#endif

namespace {

bool HaveDisplay(void) {
  char szDisplay[128];
  return GetEnvironmentVariableA("DISPLAY", szDisplay, sizeof szDisplay) > 0;
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path); /* text mode: the door wrote its report with the platform's line ends */
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/* Runs the door with the kit options in a fresh directory; its report, or "" when it failed. */
std::string RunDoor(const std::string &options, unsigned *pnExitCode) {
  std::string dir = NodeMakeTempDir();
  if (dir.empty()) return "";
  std::string report = dir + "\\report.txt";
  tDoorProcess door;
  if (!DoorStart(&door, NodeWindowsPath(STATUSDOOR_EXE), "\"" + report + "\" \"" + options + "\"", dir, 0))
    return "";
  *pnExitCode = 99;
  int bEnded = DoorWait(&door, 60000, pnExitCode);
  DoorKill(&door);
  std::string text = bEnded ? ReadAll(report) : "";
  DeleteFileA(report.c_str());
  RemoveDirectoryA(dir.c_str());
  return text;
}

const char szPersonalities[] = "personality PCBoard -> 1 error 0\n"
                               "personality Maximus -> 0 error 3\n"
                               "add Telegard -> 1 error 0\n"
                               "personality telegard -> 1 error 0\n";

/* The bottom rows of the local screen before and after STATUS_NONE, and the calls' outcomes. */
std::string Expected(const char *pszStatusError, const char *pszBadError, const char *pszOutput,
                     const std::string &drawnRows) {
  std::string blankRows = "row 24 attribute 07 []\nrow 25 attribute 07 []\n";
  std::string output = std::string("rows 25 output ") + pszOutput + "\n";
  return std::string("statusline 0 -> 0 error ") + pszStatusError + "\n" + output + drawnRows +
         "statusline 9 -> 0 error " + pszBadError + "\n" + "statusline 8 -> 0 error " + pszStatusError +
         "\n" + output + blankRows + szPersonalities;
}

TEST(StatusLineDoor, DrawnBelowTheOutputAreaOnlyWithTheLocalWindow) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  const struct {
    const char *why;
    const char *pszOptions;
    std::string expected;
  } cases[] = {
      {"local window shown", "-L -USERNAME Sam -TIMELEFT 30",
       Expected("0", "3", "1-23",
                "row 24 attribute 70 [ Sam of Unknown Location in local mode]\n"
                "row 25 attribute 70 [ Node 1   30 min. left   Status Door]\n")},
      {"silent: no local window", "-L -SILENT -USERNAME Sam -TIMELEFT 30",
       Expected("11", "11", "1-25", "row 24 attribute 07 []\nrow 25 attribute 07 []\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    unsigned nCode = 99;
    EXPECT_EQ(RunDoor(c.pszOptions, &nCode), c.expected);
    EXPECT_EQ(nCode, 0u);
  }
}

} // namespace
