/*
** bench_door_start - the time from a caller connecting to the local BBS host to the door's first
** byte reaching the caller (the host writes DOOR32.SYS and starts the door, the door reads it,
** starts its session and greets), and the private memory (RssAnon) of the door while it shows its
** first screen. Three doors side by side: a trivial door that only reads DOOR32.SYS and writes a
** screen (the baseline), the kit's test door, and the game with chat off.
** Targets: the kit's test door's median under 30 ms; the game's median within 1.5 times the
** trivial door's, and its private memory within 2 times the trivial door's.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "hostrun.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

enum { kStarts = 40 };

struct tStartFigures {
  double dMedianMs = -1, dP90Ms = -1;
  long long nRssAnonKb = -1; /* the median over the starts */
};

/* A field of /proc/<pid>/status in kB; -1 when not there. */
static long long StatusKb(const std::string &pid, const char *pszField) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(pszField, 0) == 0) return atoll(line.c_str() + strlen(pszField));
  return -1;
}

/* The process id of the host's one child (the door), "" when there is none yet. */
static std::string DoorOf(int nHostProcess) {
  std::error_code ec;
  for (const fs::directory_entry &entry : fs::directory_iterator("/proc", ec)) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (StatusKb(pid, "PPid:") == nHostProcess) return pid;
  }
  return "";
}

/* The door's private memory once its first screen is out (it then waits for a key). */
static long long DoorRssAnonKb(int nHostProcess) {
  std::string pid = DoorOf(nHostProcess);
  if (pid.empty()) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return StatusKb(pid, "RssAnon:");
}

/* Starts the door kStarts times through the host and times each start to its first text. */
static int MeasureStarts(const char *pszName, const std::vector<std::string> &door, const std::string &cwd,
                         const std::string &firstText, const std::string &leaveKeys, tStartFigures *pOut) {
  std::string dir = TestMakeTempDir();
  tHostRun host;
  tHostRunGuard guard{&host};
  std::vector<std::string> args = {"--port", "0", "--nodes", "1", "--work-dir", dir, "--cwd", cwd, "--"};
  args.insert(args.end(), door.begin(), door.end());
  args.insert(args.end(), {"-D", "{dropfile}"});
  if (dir.empty() || !HostRunStart(&host, args)) {
    fprintf(stderr, "bench_door_start: the host for the %s did not start\n%s", pszName, host.output.c_str());
    return 0;
  }
  std::vector<double> ms;
  std::vector<long long> rss;
  for (int i = 0; i < kStarts; ++i) {
    auto t0 = Clock::now();
    int hCaller = CallerConnect(host.nPort);
    std::string seen;
    if (hCaller < 0 || !CallerReadUntil(hCaller, firstText, 5000, &seen)) {
      fprintf(stderr, "bench_door_start: no first screen from the %s on start %d\n", pszName, i + 1);
      return 0;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    rss.push_back(DoorRssAnonKb(host.nProcess));
    if (!leaveKeys.empty()) CallerSend(hCaller, leaveKeys);
    CallerHangUp(hCaller);
    HostRunWaitFor(&host, "door exited with error level", 5000);
    host.output.clear();
  }
  HostRunStop(&host);
  fs::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  std::sort(rss.begin(), rss.end());
  pOut->dMedianMs = ms[ms.size() / 2];
  pOut->dP90Ms = ms[ms.size() * 9 / 10];
  pOut->nRssAnonKb = rss[rss.size() / 2];
  printf("%-12s  %d starts through the host, first byte after median %.1f ms, 90th percentile %.1f ms; "
         "RssAnon %lld kB\n",
         pszName, kStarts, pOut->dMedianMs, pOut->dP90Ms, pOut->nRssAnonKb);
  return 1;
}

/* A game directory of its own with a copy of the game, which runs from its own directory. */
static std::string GameDirectory(const char *pszGame) {
  std::string dir = TestMakeTempDir();
  std::error_code ec;
  if (dir.empty() || !fs::copy_file(pszGame, dir + "/HOLLOX", ec)) return "";
  return dir;
}

/* "bench_door_start [game program]": another build of the game can be measured beside this one's. */
int main(int argc, char **argv) {
  tStartFigures trivial, kit, game;
  std::string gameDir = GameDirectory(argc > 1 ? argv[1] : HOLLOX_BIN);
  if (!MeasureStarts("trivial door", {TRIVIALDOOR_BIN}, "{nodedir}", "Press a key.", "", &trivial) ||
      !MeasureStarts("test door", {TESTDOOR_BIN}, "{nodedir}", "Hello", "q", &kit) || gameDir.empty() ||
      !MeasureStarts("game", {gameDir + "/HOLLOX"}, gameDir, "\x1b", "", &game))
    return 1;
  std::error_code ec;
  fs::remove_all(gameDir, ec);
  printf("door start:   test door median %.1f ms (target: median < 30 ms) %s\n", kit.dMedianMs,
         kit.dMedianMs < 30.0 ? "MET" : "MISSED");
  double dTime = game.dMedianMs / trivial.dMedianMs;
  printf("game start:   %.2f x the trivial door's first byte (target <= 1.5 x) %s\n", dTime,
         dTime <= 1.5 ? "MET" : "MISSED");
  double dMemory = (double)game.nRssAnonKb / (double)trivial.nRssAnonKb;
  printf("game memory:  RssAnon %.2f x the trivial door's (target <= 2 x) %s\n", dMemory,
         game.nRssAnonKb > 0 && dMemory <= 2.0 ? "MET" : "MISSED");
  return 0;
}
