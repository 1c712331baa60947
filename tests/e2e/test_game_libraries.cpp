/*
** test_game_libraries.cpp - a visit without chat loads none of the hub's libraries: with the first
** screen up, the door's process maps no libcurl and no libcrypto (the chat worker loads libcurl at
** its first request; only HOLLOX-SYNC signs with libcrypto).
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gamevisit.h"
#include "hostrun.h"

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";

/* The door's process id from the host's "door started (process N)", 0 when not told yet. */
int DoorProcess(const std::string &hostOutput) {
  const char kSaid[] = "door started (process ";
  size_t at = hostOutput.find(kSaid);
  return at == std::string::npos ? 0 : atoi(hostOutput.c_str() + at + strlen(kSaid));
}

/* The mapped files of a process whose path holds any of the names, one per line. */
std::string MappedOf(int nProcess, const std::vector<std::string> &names) {
  FILE *pMaps = fopen(("/proc/" + std::to_string(nProcess) + "/maps").c_str(), "r");
  if (pMaps == nullptr) return "(no maps)";
  std::string found;
  char szLine[4096];
  while (fgets(szLine, sizeof szLine, pMaps) != nullptr)
    for (const std::string &name : names)
      if (strstr(szLine, name.c_str()) != nullptr) found += szLine;
  fclose(pMaps);
  return found;
}

class GameLibraries : public GameVisit {};

TEST_F(GameLibraries, AVisitWithoutChatLoadsNoHubLibrary) {
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM", kGameFirstScreenMs)) << Dump();
  ASSERT_TRUE(HostRunWaitFor(&host, "door started (process ", 5000)) << host.output;
  int nDoor = DoorProcess(host.output);
  ASSERT_GT(nDoor, 0) << host.output;
  EXPECT_NE(MappedOf(nDoor, {"libc.so", "libc-"}), "") << "the maps of the door were not read";
  EXPECT_EQ(MappedOf(nDoor, {"libcurl", "libcrypto", "libssl", "libnghttp2"}), "");
}

} // namespace
