/*
** bench_door_start - the time from a caller connecting to the local BBS host to the door's first
** byte reaching the caller: the host writes DOOR32.SYS and starts the door, the door reads it,
** starts its session and greets. Target: median under 30 ms.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hostrun.h"

using Clock = std::chrono::steady_clock;

int main(void) {
  std::string dir = TestMakeTempDir();
  tHostRun host;
  tHostRunGuard guard{&host};
  if (dir.empty() || !HostRunStart(&host, {"--port", "0", "--nodes", "1", "--work-dir", dir, "--cwd",
                                          "{nodedir}", "--", TESTDOOR_BIN, "-D", "{dropfile}"})) {
    fprintf(stderr, "bench_door_start: the host did not start\n%s", host.output.c_str());
    return 1;
  }
  const int nStarts = 40;
  std::vector<double> ms;
  for (int i = 0; i < nStarts; ++i) {
    auto t0 = Clock::now();
    int hCaller = CallerConnect(host.nPort);
    std::string seen;
    if (hCaller < 0 || !CallerReadUntil(hCaller, "Hello", 5000, &seen)) {
      fprintf(stderr, "bench_door_start: no greeting on start %d\n", i + 1);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    CallerSend(hCaller, "q");
    CallerReadToClose(hCaller, 5000, &seen);
    CallerHangUp(hCaller);
    HostRunWaitFor(&host, "door exited with error level 0\n", 5000);
    host.output.clear();
  }
  std::sort(ms.begin(), ms.end());
  double dMedian = ms[ms.size() / 2];
  printf("door start:   %d starts through the host, first byte after median %.1f ms, 90th percentile %.1f ms (target: median < 30 ms) %s\n",
         nStarts, dMedian, ms[ms.size() * 9 / 10], dMedian < 30.0 ? "MET" : "MISSED");
  HostRunStop(&host);
  return 0;
}
