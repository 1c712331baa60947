/*
** The Windows door takes no caller on its standard handles: -STDIO is refused at session start
** with the start-up error level, even where the rest of the command line would run a session.
*/
#include <gtest/gtest.h>

#include <string>

#include "bbsnode.h"

#if !defined(TESTDOOR_EXE)
#error "TESTDOOR_EXE must name the test door"
#endif

namespace {

TEST(StdioOnWindows, IsRefusedAtSessionStart) {
  std::string dir = NodeMakeTempDir();
  ASSERT_FALSE(dir.empty());
  /* Without -STDIO, -L -SILENT is a local session that waits for keys and never ends by itself. */
  tDoorProcess door;
  ASSERT_TRUE(DoorStart(&door, NodeWindowsPath(TESTDOOR_EXE), "-STDIO -L -SILENT", dir, 0));
  unsigned nExitCode = 0;
  EXPECT_TRUE(DoorWait(&door, 20000, &nExitCode)) << "the door started a session";
  EXPECT_EQ(nExitCode, 6u);
  DoorKill(&door);
}

} // namespace
