/*
** DOOR32.SYS as the hosts that write "local" beside a live socket use it: comm type 0 with a
** handle that is a connected socket of the door's own process is the caller's line, anything else
** stays local; and in a directory where a host wrote every format at one moment, DOOR32.SYS is
** the file read.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ODDrop.h"
#include "ODInEx.h"
#include "doorkit.h"
#include "dropfixture.h"
#include "kitsession.h"
#include "testnet.h"
#include "testpty.h"

namespace {

/* Windows hosts name the caller's socket with comm type 2; there "local" always stays local. */
#ifdef _WIN32
constexpr bool kLocalCommTypeTakesSockets = false;
#else
constexpr bool kLocalCommTypeTakesSockets = true;
#endif

std::string Door32Text(const std::string &commType, const std::string &handle, const std::string &speed) {
  std::string text;
  for (const std::string &line : {commType, handle, speed, std::string("WWIV 5.9"), std::string("17"),
                                  std::string("JOHN Q PUBLIC"), std::string("jqp"), std::string("50"),
                                  std::string("3600"), std::string("1"), std::string("3")})
    text += line + "\n";
  return text;
}

class Door32CommTypeTest : public DropFileFixture {
protected:
  int ReadDoor32(const std::string &text) {
    return ODDropReadAs(kODDropIndexDoor32, Write("door32.sys", text).c_str());
  }
};

/* What each kind of descriptor on line 2 makes of comm type 0. */
TEST_F(Door32CommTypeTest, LocalCommTypeTakesOnlyAConnectedSocketOfThisProcess) {
  tTestSocket connected = 0, peer = 0;
  ASSERT_EQ(TestSocketPairOpen(&connected, &peer), 1);
  tTestSocket listener = 0;
  int nPort = 0;
  ASSERT_EQ(TestListenOpen(&listener, &nPort), 1);
  int nPtyLine = -1, nPtyPeer = -1;
  const bool bHavePty = TestPtyOpen(&nPtyLine, &nPtyPeer) == 1;
  /* Closed last, so that nothing opened above takes its number over. */
  tTestSocket closedDoor = 0, closedPeer = 0;
  ASSERT_EQ(TestSocketPairOpen(&closedDoor, &closedPeer), 1);
  TestSocketClose(closedDoor);

  const struct {
    const char *pszWhat;
    std::string handle;
    bool bCallersSocket;
  } cases[] = {
      {"a connected socket", std::to_string((unsigned long long)connected), kLocalCommTypeTakesSockets},
      {"a listening socket", std::to_string((unsigned long long)listener), false},
      {"a socket already closed", std::to_string((unsigned long long)closedDoor), false},
      {"a terminal, no socket", bHavePty ? std::to_string(nPtyLine) : "1234", false},
      {"a number naming nothing", "40000", false},
      {"-1, as hosts write for no socket", "-1", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszWhat);
    od_control = tODControl{};
    bODTelnetSocket = 0;
    ASSERT_EQ(ReadDoor32(Door32Text("0", c.handle, "38400")), 1);
    EXPECT_EQ(od_control.force_local, c.bCallersSocket ? 0 : 1);
    EXPECT_EQ(od_control.com_use_socket, c.bCallersSocket ? 1 : 0);
    /* The inherited socket is the caller's telnet connection itself. */
    EXPECT_EQ(bODTelnetSocket, c.bCallersSocket ? 1 : 0);
    EXPECT_EQ(od_control.remote_bps, 38400u);
    EXPECT_EQ(od_control.user_number, 17);
    EXPECT_STREQ(od_control.user_name, "John Q Public");
  }

  if (bHavePty) {
    TestPtyClose(nPtyLine);
    TestPtyClose(nPtyPeer);
  }
  TestSocketClose(closedPeer);
  TestSocketClose(listener);
  TestSocketClose(connected);
  TestSocketClose(peer);
}

/* A speed of 0 beside the caller's socket must not leave the session without its line. */
TEST_F(Door32CommTypeTest, TheCallersSocketIsRemoteWhateverSpeedLineThreeGives) {
  if (!kLocalCommTypeTakesSockets) GTEST_SKIP() << "comm type 0 is always local here";
  tTestSocket door = 0, peer = 0;
  ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
  ASSERT_EQ(ReadDoor32(Door32Text("0", std::to_string((unsigned long long)door), "0")), 1);
  EXPECT_EQ(od_control.force_local, 0);
  EXPECT_EQ(od_control.com_open_handle, (uint32_t)door);
  EXPECT_NE(od_control.remote_bps, 0u);
  TestSocketClose(door);
  TestSocketClose(peer);
}

/* ---- several formats written at one moment ---- */

TEST_F(DropFileFixture, Door32WrittenWithTheOthersIsTakenFirst) {
  const struct {
    const char *pszWhat;
    std::vector<std::pair<const char *, int>> files; /* name, age in milliseconds */
    int nWinner;
  } cases[] = {
      {"every format at once, as WWIV writes them",
       {{"door32.sys", 50000}, {"door.sys", 50001}, {"dorinfo1.def", 50002}, {"chain.txt", 50003},
        {"callinfo.bbs", 50004}},
       kODDropIndexDoor32},
      {"DOOR32.SYS a second older than DOOR.SYS", {{"door.sys", 50000}, {"door32.sys", 51000}},
       kODDropIndexDoor32},
      {"DOOR32.SYS 1.5 seconds newer than DORINFO", {{"dorinfo1.def", 51500}, {"door32.sys", 50000}},
       kODDropIndexDoor32},
      /* Further apart they were not written together: list order and the 10-second rule decide. */
      {"DOOR32.SYS three seconds older", {{"door.sys", 50000}, {"door32.sys", 53000}}, kODDropIndexDoorSys},
      {"DOOR32.SYS five seconds newer", {{"door.sys", 55000}, {"door32.sys", 50000}}, kODDropIndexDoorSys},
      {"DOOR32.SYS thirty seconds newer", {{"door.sys", 80000}, {"door32.sys", 50000}}, kODDropIndexDoor32},
      /* The tie is DOOR32.SYS's alone; others written together keep list order. */
      {"DOOR.SYS and CHAIN.TXT at once", {{"chain.txt", 50000}, {"door.sys", 50001}}, kODDropIndexChainTxt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pszWhat);
    EXPECT_EQ(SearchAgedFiles((size_t)(&c - cases), c.files, 1, 1), c.nWinner);
  }
}

} // namespace
