/*
** The SysOp status line and the status-line personalities, from a door on this process's session.
** The status line needs a Windows GUI program with its local window shown: this test program has
** none (a Linux build never has a local window; a Windows build of it is a console program), so
** every setting is refused with error 11. Personalities follow the kind of program: a Linux build
** counts as the door kind and takes them, a Windows console program refuses them with error 11.
** The rows the status line draws are checked on their own, from a snapshot.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODStat.h"
#include "doorkit.h"
#include "kitsession.h"

namespace {

class SessionEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_EQ(TestKitStartSocketSession(), 1); }
};
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

void OwnStatus(uint8_t) {}

bool DoorKind(void) { return ODPlatProgramKind() == kODProgramKindWindowsGui; }

TEST(StatusLine, RefusedWithoutALocalWindow) {
  for (int nSetting : {(int)STATUS_NORMAL, 3, (int)STATUS_NONE, 9, -1}) {
    SCOPED_TRACE(nSetting);
    od_control.error_code = ERR_NONE;
    od_set_statusline(nSetting);
    EXPECT_EQ(od_control.error_code, ERR_UNSUPPORTED);
  }
}

TEST(Personality, BuiltInNamesAnyCaseUnknownNamesRefused) {
  const struct {
    const char *pszName;
    int bKnown;
  } cases[] = {
      {"Standard", 1}, {"pcboard", 1}, {"REMOTEACCESS", 1}, {"WildCat", 1},
      {"Maximus", 0},  {"", 0},        {nullptr, 0},        {"Standard ", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszName != nullptr ? c.pszName : "(null)");
    od_control.error_code = ERR_NONE;
    int bWant = DoorKind() && c.bKnown;
    EXPECT_EQ(od_set_personality(c.pszName), bWant);
    EXPECT_EQ(od_control.error_code, bWant ? ERR_NONE : DoorKind() ? ERR_PARAMETER : ERR_UNSUPPORTED);
  }
}

TEST(Personality, AddedNamesCanBeChosenUpToTheLimit) {
  const struct {
    const char *why;
    const char *pszName;
    int nTop, nBottom;
    tODPersonalityProc pfProc;
    int nError; /* for the door kind of program */
  } cases[] = {
      {"a new name", "Telegard", 1, 23, OwnStatus, ERR_NONE},
      {"the same name again", "TELEGARD", 1, 23, OwnStatus, ERR_PARAMETER},
      {"a built-in name", "Wildcat", 1, 23, OwnStatus, ERR_PARAMETER},
      {"no procedure", "Renegade", 1, 23, nullptr, ERR_PARAMETER},
      {"output starting at row 0", "Renegade", 0, 23, OwnStatus, ERR_PARAMETER},
      {"output upside down", "Renegade", 5, 4, OwnStatus, ERR_PARAMETER},
      {"output past row 25", "Renegade", 1, 26, OwnStatus, ERR_PARAMETER},
      {"a name too long", "A-name-of-thirty-three-characters", 1, 23, OwnStatus, ERR_PARAMETER},
      {"the whole screen as output", "Renegade", 1, 25, OwnStatus, ERR_NONE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    od_control.error_code = ERR_NONE;
    int nWantError = DoorKind() ? c.nError : ERR_UNSUPPORTED;
    EXPECT_EQ(od_add_personality(c.pszName, (uint8_t)c.nTop, (uint8_t)c.nBottom, c.pfProc),
              nWantError == ERR_NONE);
    EXPECT_EQ(od_control.error_code, nWantError);
  }
  EXPECT_EQ(od_set_personality("telegard"), DoorKind());
  EXPECT_EQ(od_set_personality("renegade"), DoorKind());
  if (!DoorKind()) return;
  /* Two are in; six more fit, the next is one too many. */
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(od_add_personality(("Own " + std::to_string(i)).c_str(), 1, 23, OwnStatus), 1);
  od_control.error_code = ERR_NONE;
  EXPECT_EQ(od_add_personality("One Too Many", 1, 23, OwnStatus), 0);
  EXPECT_EQ(od_control.error_code, ERR_LIMIT);
  EXPECT_EQ(od_set_personality("Own 5"), 1);
}

tODKrnlUIState Snapshot(uint32_t nBps, int bWantsChat, const char *pszReason) {
  tODKrnlUIState state;
  memset(&state, 0, sizeof state);
  strcpy(state.szProgramName, "Test Door");
  strcpy(state.szUserName, "Ann Caller");
  strcpy(state.szUserLocation, "Calenvale");
  state.nRemoteBps = nBps;
  state.nNodeNumber = 4;
  state.nUserTimeLeft = 42;
  state.bUserWantsChat = bWantsChat;
  strcpy(state.szChatReason, pszReason);
  return state;
}

std::string Padded(const std::string &text) { return (text + std::string(80, ' ')).substr(0, 80); }

TEST(StatusLine, RowsShowWhoWhereNodeTimeAndAPage) {
  const struct {
    const char *why;
    tODKrnlUIState state;
    const char *pszFirst, *pszSecond;
  } cases[] = {
      {"remote caller", Snapshot(38400, 0, ""), " Ann Caller of Calenvale at 38400bps",
       " Node 4   42 min. left   Test Door"},
      {"local session", Snapshot(0, 0, ""), " Ann Caller of Calenvale in local mode",
       " Node 4   42 min. left   Test Door"},
      {"caller paged", Snapshot(38400, 1, "Lost my sword"),
       " Ann Caller of Calenvale at 38400bps (Reason for chat: \"Lost my sword\")",
       " Node 4   42 min. left   Test Door   User Wants Chat"},
      {"a reason cut at the row's end", Snapshot(38400, 1, "It is a very long story that goes on and on"),
       " Ann Caller of Calenvale at 38400bps (Reason for chat: \"It is a very long story ",
       " Node 4   42 min. left   Test Door   User Wants Chat"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    char szFirst[81], szSecond[81];
    ODStatFormatRows(&c.state, szFirst, szSecond);
    EXPECT_EQ(std::string(szFirst), Padded(c.pszFirst));
    EXPECT_EQ(std::string(szSecond), Padded(c.pszSecond));
  }
}

} // namespace
