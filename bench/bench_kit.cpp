/*
** bench_kit - prints the door kit's speed figures over a real loopback connection:
**   - output throughput of od_disp_str and od_set_color into the socket;
**   - the latency from a byte written by the caller's side to od_get_key returning it;
**   - the CPU time used while od_get_key waits 10 seconds for a key.
** Targets: median key latency under 1 ms; waiting costs under 1 % of a core.
*/
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "doorkit.h"
#include "kitsession.h"
#include "testnet.h"

using Clock = std::chrono::steady_clock;

static double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

/* Reads and throws away what the door sends until told to stop; counts the bytes. */
static void DrainPeer(std::atomic<bool> *pbStop, std::atomic<size_t> *pnBytes) {
  while (!pbStop->load()) *pnBytes += TestSocketRead(TestKitPeer(), 20, 1).size();
}

static void BenchOutput(void) {
  std::atomic<bool> bStop{false};
  std::atomic<size_t> nBytes{0};
  std::thread drain(DrainPeer, &bStop, &nBytes);
  const std::string line(78, 'x');
  const int nLines = 200000;
  auto t0 = Clock::now();
  for (int i = 0; i < nLines; ++i) od_disp_str(line.c_str());
  double dDisp = SecondsSince(t0);

  const int nColours = 200000;
  t0 = Clock::now();
  for (int i = 0; i < nColours; ++i) od_set_color(i % 16, (i / 16) % 8);
  double dColour = SecondsSince(t0);
  bStop = true;
  drain.join();
  printf("od_disp_str:  %d calls of %zu bytes in %.3f s = %.1f MB/s, %.0f calls/s\n", nLines,
         line.size(), dDisp, nLines * line.size() / dDisp / 1e6, nLines / dDisp);
  printf("od_set_color: %d changes in %.3f s = %.0f calls/s\n", nColours, dColour,
         nColours / dColour);
}

static void BenchLatency(void) {
  const int nSamples = 2000;
  std::vector<double> latencies;
  latencies.reserve(nSamples);
  std::atomic<int> nGo{0};
  std::atomic<int64_t> nSentAtNs{0};
  std::thread caller([&] {
    for (int i = 0; i < nSamples; ++i) {
      while (nGo.load() != i + 1) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(200 + (i * 37) % 800));
      nSentAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      Clock::now().time_since_epoch()).count();
      TestSocketSend(TestKitPeer(), "k", 1);
    }
  });
  for (int i = 0; i < nSamples; ++i) {
    nGo = i + 1;
    char ch = od_get_key(1);
    int64_t nNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       Clock::now().time_since_epoch()).count();
    if (ch != 'k') {
      printf("latency: unexpected key %d\n", ch);
      break;
    }
    latencies.push_back((nNow - nSentAtNs.load()) / 1e6);
  }
  caller.join();
  std::sort(latencies.begin(), latencies.end());
  double dMedian = latencies[latencies.size() / 2];
  double dP99 = latencies[latencies.size() * 99 / 100];
  printf("key latency:  %zu samples, median %.3f ms, 99th percentile %.3f ms (target: median < 1 ms) %s\n",
         latencies.size(), dMedian, dP99, dMedian < 1.0 ? "MET" : "MISSED");
}

static void BenchWaitCost(void) {
  std::thread caller([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    TestSocketSend(TestKitPeer(), "w", 1);
  });
  clock_t c0 = clock();
  auto t0 = Clock::now();
  char ch = od_get_key(1);
  double dWall = SecondsSince(t0);
  double dCpu = (double)(clock() - c0) / CLOCKS_PER_SEC;
  caller.join();
  double dShare = 100.0 * dCpu / dWall;
  printf("waiting:      od_get_key waited %.2f s for '%c', CPU %.3f s = %.2f %% of a core (target < 1 %%) %s\n",
         dWall, ch, dCpu, dShare, dShare < 1.0 ? "MET" : "MISSED");
}

int main(void) {
  if (!TestKitStartSocketSession()) {
    fprintf(stderr, "bench_kit: could not start a session\n");
    return 1;
  }
  od_control.inactivity_seconds = 0;
  BenchOutput();
  TestKitDiscard();
  BenchLatency();
  BenchWaitCost();
  return 0;
}
