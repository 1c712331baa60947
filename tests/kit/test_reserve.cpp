/*
** Node reservations between real door processes. Each node is this program started again with
** HOLLOX_RESERVE_CHILD set to "directory|node|role"; the child starts a socket session on its node
** with the directory's reservation file configured and plays its role:
**   queue  take a ticket for "GATE", report it, wait for the go sign, wait for the reservation,
**          hold it alone for a while (a directory made exclusively proves nobody else holds it),
**          record the node in order.txt, end it and exit;
**   crash  take the ticket, report that it holds, then sleep until the test kills it;
**   join   only join the file (before od_init) and exit with 100 + error_code;
**   start  start the session with the kit's own start-up error level and exit 0 if od_init came
**          back (the other roles set errorlevel_table[0] = 42, so a failed start shows).
** In-process, the one session of the test program itself checks the call contract and the file.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ODRsv.h"
#include "childproc.h"
#include "doorkit.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

const char kChildEnv[] = "HOLLOX_RESERVE_CHILD";
/* Wine starts a process in seconds on a busy machine; these bound waits that normally take ms. */
const int kStartWaitMs = 120000;
const int kChildWaitMs = 240000;

/* Appends a line to a file shared by the children (only the holder writes it). */
bool AppendLine(const std::string &path, const std::string &line) {
  FILE *file = fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  bool ok = fputs((line + "\n").c_str(), file) >= 0;
  return fclose(file) == 0 && ok;
}

std::string ReservePath(const std::string &dir) { return (fs::path(dir) / "reserve.dat").string(); }

/* The queue role: returns 0 when the node held the reservation alone and ended it. */
int RunQueue(const std::string &dir, int node) {
  std::string tag = std::to_string(node);
  if (od_reserve_request("GATE") != 1) return 20;
  if (!TestKitWriteFile((fs::path(dir) / ("ticket-" + tag)).string(),
                        std::to_string(dwODReserveTicketLow)))
    return 21;
  if (!TestKitWaitForFile((fs::path(dir) / "go").string(), kStartWaitMs)) return 22;
  if (od_reserve_wait(OD_RESERVE_FOREVER) != 1) return 23;
  std::error_code ec;
  fs::path holding = fs::path(dir) / "holding";
  if (!fs::create_directory(holding, ec)) return 24; /* someone else holds it too */
  if (!AppendLine((fs::path(dir) / "order.txt").string(), tag)) return 25;
  od_sleep(150);
  fs::remove(holding, ec);
  if (od_reserve_end() != 1) return 26;
  return 0;
}

int RunDetachChild(const std::string &dir);

int RunChild(const char *value) {
  std::string text = value;
  size_t bar1 = text.find('|'), bar2 = text.rfind('|');
  if (bar1 == std::string::npos || bar2 == bar1) return 2;
  std::string dir = text.substr(0, bar1), role = text.substr(bar2 + 1);
  int node = atoi(text.substr(bar1 + 1, bar2 - bar1 - 1).c_str());
  if (od_reserve_configure(ReservePath(dir).c_str()) != 1) return 3;
  if (role == "join") {
    od_control.remote_bps = 1;
    od_control.node_number = (uint16_t)node;
    int joined = ODReserveSessionInitialize();
    return joined ? 100 : 100 + od_control.error_code;
  }
  if (role != "start") od_control.errorlevel_table[0] = 42;
  od_control.no_exit = 1;
  if (!TestKitStartSocketSessionFrom("door32.sys", TestKitDoor32Text(node), nullptr)) return 4;
  if (role == "start") return 0;
  int result = 5;
  if (role == "queue") result = RunQueue(dir, node);
  if (role == "detach") result = RunDetachChild(dir);
  if (role == "crash") {
    if (od_reserve_request("GATE") != 1 || od_reserve_wait(0) != 1) return 30;
    if (!TestKitWriteFile((fs::path(dir) / ("held-" + std::to_string(node))).string(), ""))
      return 31;
    for (;;) od_sleep(1000); /* until killed */
  }
  od_exit(0, 0);
  return result;
}

[[maybe_unused]] const int nChild = ChildProcDispatch(kChildEnv, RunChild);

std::string ChildValue(const std::string &dir, int node, const char *role) {
  return dir + "|" + std::to_string(node) + "|" + role;
}

/* Starts nodes 1..n in turn, each once the one before has its ticket, then gives the go sign. */
void RunQueueOfNodes(int nNodes) {
  std::string dir = TestKitTempDir();
  ASSERT_FALSE(dir.empty());
  std::vector<tChildProc> children(nNodes);
  for (int node = 1; node <= nNodes; ++node) {
    ASSERT_EQ(
        ChildProcStartSelf(kChildEnv, ChildValue(dir, node, "queue").c_str(), &children[node - 1]),
        1);
    std::string ticket = (fs::path(dir) / ("ticket-" + std::to_string(node))).string();
    ASSERT_TRUE(TestKitWaitForFile(ticket, kStartWaitMs))
        << "node " << node << " never took a ticket";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TestKitReadFile(ticket), std::to_string(node))
        << "tickets go up by one in the order they are taken";
  }
  ASSERT_EQ(TestKitWriteFile((fs::path(dir) / "go").string(), ""), 1);
  for (int node = 1; node <= nNodes; ++node)
    EXPECT_EQ(ChildProcWait(&children[node - 1], kChildWaitMs), 0) << "node " << node;
  std::string expected;
  for (int node = 1; node <= nNodes; ++node) expected += std::to_string(node) + "\n";
  EXPECT_EQ(TestKitReadFile((fs::path(dir) / "order.txt").string()), expected)
      << "every node holds it once, in ticket order";
  EXPECT_EQ(fs::file_size(ReservePath(dir)), (uintmax_t)(nNodes + 1) * 128) << "one slot per node";
}

TEST(ReserveProcesses, TwoNodesTakeTurnsInTicketOrder) { RunQueueOfNodes(2); }

TEST(ReserveProcesses, EightNodesAllGetItInTurnNoneStarved) { RunQueueOfNodes(8); }

TEST(ReserveProcesses, KilledHolderDoesNotBlockAndItsNodeTakesItsSlotBack) {
  std::string dir = TestKitTempDir();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(TestKitWriteFile((fs::path(dir) / "go").string(), ""), 1);
  tChildProc holder{}, waiter{};
  ASSERT_EQ(ChildProcStartSelf(kChildEnv, ChildValue(dir, 1, "crash").c_str(), &holder), 1);
  ASSERT_TRUE(TestKitWaitForFile((fs::path(dir) / "held-1").string(), kStartWaitMs));
  ASSERT_EQ(ChildProcStartSelf(kChildEnv, ChildValue(dir, 2, "queue").c_str(), &waiter), 1);
  ASSERT_TRUE(TestKitWaitForFile((fs::path(dir) / "ticket-2").string(), kStartWaitMs));
  EXPECT_EQ(TestKitReadFile((fs::path(dir) / "ticket-2").string()), "2");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(fs::exists(fs::path(dir) / "order.txt"))
      << "the waiter held it while node 1 was alive";

  EXPECT_EQ(ChildProcWait(&holder, 1), -1) << "the holder is killed, not ended";
  auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(TestKitWaitForFile((fs::path(dir) / "order.txt").string(), 10000));
  auto waited = std::chrono::steady_clock::now() - killed;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 5000);
  EXPECT_EQ(ChildProcWait(&waiter, kChildWaitMs), 0);

  /* Node 1 starts again: it takes its old slot over, so the file does not grow. */
  uintmax_t nSize = fs::file_size(ReservePath(dir));
  EXPECT_EQ(nSize, 3u * 128);
  tChildProc again{};
  ASSERT_EQ(ChildProcStartSelf(kChildEnv, ChildValue(dir, 1, "queue").c_str(), &again), 1);
  EXPECT_EQ(ChildProcWait(&again, kChildWaitMs), 0);
  EXPECT_EQ(fs::file_size(ReservePath(dir)), nSize);
  EXPECT_EQ(TestKitReadFile((fs::path(dir) / "order.txt").string()), "2\n1\n");
}

/* A header or slot that is not what the file must hold stops the join with error 6. */
TEST(ReserveProcesses, DamagedFileRefusesToJoin) {
  std::string good(128, '\0');
  good[1] = (char)0xA5;
  memcpy(&good[2], "ODRSYNC1", 8);
  good[10] = (char)128;
  std::string badMagic = good;
  badMagic[9] = 'X';
  std::string badSize = good;
  badSize[10] = 64;
  std::string badSlot = good + std::string(128, '\0');
  badSlot[128 + 1] = (char)0xA5;
  badSlot[128 + 2] = 7; /* no such kind */
  struct {
    const char *what;
    std::string bytes;
    int exitCode;
  } cases[] = {
      {"good empty file", good, 100},
      {"wrong magic", badMagic, 106},
      {"wrong block size", badSize, 106},
      {"invalid slot record", badSlot, 106},
  };
  for (auto &c : cases) {
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(TestKitWriteFile(ReservePath(dir), c.bytes), 1);
    tChildProc child{};
    ASSERT_EQ(ChildProcStartSelf(kChildEnv, ChildValue(dir, 3, "join").c_str(), &child), 1);
    EXPECT_EQ(ChildProcWait(&child, kChildWaitMs), c.exitCode) << c.what;
  }
  /* And od_init ends the program (with the start-up error level) instead of running without. */
  std::string dir = TestKitTempDir();
  ASSERT_EQ(TestKitWriteFile(ReservePath(dir), badMagic), 1);
  tChildProc child{};
  ASSERT_EQ(ChildProcStartSelf(kChildEnv, ChildValue(dir, 3, "start").c_str(), &child), 1);
  EXPECT_EQ(ChildProcWait(&child, kChildWaitMs), 6);
}

/* The call contract and the file, on this process's own (local) session. */
TEST(ReserveSession, CallsFollowTheirContractAndTheFileHoldsTheSlot) {
  std::string dir = TestKitTempDir();
  ASSERT_FALSE(dir.empty());
  od_control.error_code = 0;
  EXPECT_EQ(od_reserve_configure(""), 0);
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  ASSERT_EQ(od_reserve_configure(ReservePath(dir).c_str()), 1);
  od_control.no_exit = 1;
  ASSERT_EQ(TestKitStartLocalSession(), 1);
  EXPECT_EQ(od_reserve_configure(ReservePath(dir).c_str()), 0) << "only before od_init";

  std::string file = TestKitReadFile(ReservePath(dir));
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ((uint8_t)file[1], 0xA5);
  EXPECT_EQ(file.substr(2, 8), "ODRSYNC1");
  EXPECT_EQ((uint8_t)file[10], 128);
  EXPECT_EQ((uint8_t)file[128 + 1], 0xA5);
  EXPECT_EQ(file[128 + 2], 1) << "a local session";
  EXPECT_EQ(file[128 + 3] | file[128 + 4], 0) << "node 0";
  EXPECT_EQ(file[128 + 5], 0) << "idle";

  struct {
    const char *name;
    int result;
  } names[] = {
      {"", 0},
      {"A\tB", 0},
      {"0123456789012345678901234567890X", 0}, /* 32 characters */
      {"\x7f", 0},
  };
  for (auto &n : names) {
    od_control.error_code = 0;
    EXPECT_EQ(od_reserve_request(n.name), n.result) << n.name;
    EXPECT_EQ(od_control.error_code, ERR_PARAMETER) << n.name;
  }
  od_control.error_code = 0;
  EXPECT_EQ(od_reserve_wait(0), -1) << "no request yet";
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  EXPECT_EQ(od_reserve_end(), 0);

  ASSERT_EQ(od_reserve_request("0123456789012345678901234567890"), 1); /* 31 characters */
  EXPECT_EQ(od_reserve_request("again"), 0) << "one request at a time";
  EXPECT_EQ(dwODReserveTicketLow, 1u);
  EXPECT_EQ(od_reserve_wait_until(0, 1000), -1);
  EXPECT_EQ(od_reserve_wait(0), 1) << "nobody else asked";
  EXPECT_EQ(od_reserve_wait_until(0, 0), 1);
  file = TestKitReadFile(ReservePath(dir));
  EXPECT_EQ(file[128 + 5], 1) << "holding a ticket";
  EXPECT_EQ(file[128 + 6], 31);
  EXPECT_EQ(file.substr(128 + 7, 31), "0123456789012345678901234567890");
  EXPECT_EQ(file[128 + 38], 1) << "ticket 1, low part first";

  EXPECT_EQ(od_reserve_end(), 1);
  file = TestKitReadFile(ReservePath(dir));
  EXPECT_EQ(file[128 + 5], 1);
  EXPECT_EQ(file[128 + 6], 0) << "released: no name";
  EXPECT_EQ(file[128 + 38], 0);
  EXPECT_EQ(od_reserve_end(), 0);

  /* Other names do not wait for each other; the ticket count starts again per name. */
  ASSERT_EQ(od_reserve_request("other"), 1);
  EXPECT_EQ(od_reserve_wait(0), 1);
  EXPECT_EQ(od_reserve_end(), 1);

  od_exit(0, 0);
  file = TestKitReadFile(ReservePath(dir));
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(file[128 + 5], 0) << "idle again after the exit";
}

/*
** A record that turns invalid while the session waits detaches it for good, with a line in the
** door log. Runs in a child (its session started by RunChild): the test program's own session
** belongs to the test above.
*/
int RunDetachChild(const std::string &dir) {
  strcpy(od_control.log_file_name, (fs::path(dir) / "door.log").string().c_str());
  if (od_reserve_request("GATE") != 1) return 41;
  std::string slot(128, '\0');
  slot[1] = (char)0xA5;
  slot[2] = 9; /* no such kind */
  FILE *file = fopen(ReservePath(dir).c_str(), "ab");
  if (file == nullptr || fwrite(slot.data(), 1, slot.size(), file) != slot.size() ||
      fclose(file) != 0)
    return 42;
  od_control.error_code = 0;
  if (od_reserve_wait(0) != -1 || od_control.error_code != ERR_GENERALFAILURE) return 43;
  if (!bODReserveDetached || bODReserveActive) return 44;
  if (od_reserve_request("GATE") != 0 || od_control.error_code != ERR_PARAMETER) return 45;
  return 0;
}

TEST(ReserveProcesses, AnInvalidRecordDetachesTheSessionWithALogLine) {
  std::string dir = TestKitTempDir();
  ASSERT_FALSE(dir.empty());
  tChildProc child{};
  ASSERT_EQ(ChildProcStartSelf(kChildEnv, ChildValue(dir, 4, "detach").c_str(), &child), 1);
  EXPECT_EQ(ChildProcWait(&child, kChildWaitMs), 0);
  std::string log = TestKitReadFile((fs::path(dir) / "door.log").string());
  EXPECT_NE(log.find("  Reservation synchronization failed; detached."), std::string::npos) << log;
}

} // namespace
