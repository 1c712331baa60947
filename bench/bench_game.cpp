/*
** bench_game - what the game's screens cost over a real connection: the bytes of one lobby draw
** and of one adventure scene with its art, the CPU the idle lobby uses in 30 seconds, and how
** soon the lobby answers a key (from the caller's send to the first byte of the redrawn lobby).
** Targets: the idle lobby under 1 % of a core; median lobby key-to-echo latency under 5 ms.
*/
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "calendar.h"
#include "doorkit.h"
#include "kitsession.h"
#include "lobby.h"
#include "screen.h"
#include "state.h"
#include "testnet.h"

using namespace hollox;

/* The bytes one drawing sends to the caller. */
template <typename Draw> static size_t BytesOf(Draw draw) {
  TestKitDiscard();
  draw();
  return TestSocketRead(TestKitPeer(), 200, 50).size();
}

/*
** The caller presses a key the lobby does not use, at uneven moments, and times the lobby's
** redraw; then leaves with Q. Runs while lobby() runs on the door's thread.
*/
static void CallerTimesLobbyKeys(std::vector<double> *pSamples) {
  TestSocketRead(TestKitPeer(), 500, 200); /* the first lobby draw */
  for (int i = 0; i < 40; ++i) {
    TestSocketRead(TestKitPeer(), 20 + (i * 37) % 180, 5); /* idle a little, draining */
    auto t0 = std::chrono::steady_clock::now();
    TestSocketSendText(TestKitPeer(), "x");
    if (!TestSocketWaitReadable(TestKitPeer(), 2000)) continue;
    pSamples->push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    TestSocketRead(TestKitPeer(), 200, 30); /* the rest of the redraw */
  }
  TestSocketSendText(TestKitPeer(), "q");
}

static void BenchLobbyLatency(void) {
  std::vector<double> samples;
  std::thread caller(CallerTimesLobbyKeys, &samples);
  lobby();
  caller.join();
  if (samples.empty()) {
    printf("lobby key:    no samples\n");
    return;
  }
  std::sort(samples.begin(), samples.end());
  double dMedian = samples[samples.size() / 2];
  double dWorst = samples.back();
  printf("lobby key:    %zu samples, key-to-echo median %.2f ms, worst %.2f ms "
         "(target: median < 5 ms) %s\n",
         samples.size(), dMedian, dWorst, dMedian < 5.0 ? "MET" : "MISSED");
}

int main(void) {
  if (!TestKitStartSocketSession()) {
    fprintf(stderr, "bench_game: could not start a session\n");
    return 1;
  }
  od_control.inactivity_seconds = 0;
  season_bind();
  size_t nLobby = BytesOf([] { draw_lobby(); });
  run_state.level = 3;
  run_state.hp = 80;
  run_state.energy = 60;
  size_t nScene = BytesOf([] { scene(stage_clues[run_state.level]); });
  printf("screens:      one lobby draw sends %zu bytes; one scene with art sends %zu bytes (%s)\n",
         nLobby, nScene, seasons[season_index].month_name);

  BenchLobbyLatency();

  std::atomic<bool> bStop{false};
  std::thread caller([&] {
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30))
      TestSocketRead(TestKitPeer(), 200, 10); /* the walking figure's bytes */
    TestSocketSendText(TestKitPeer(), "q");
    bStop = true;
  });
  clock_t c0 = clock();
  auto t0 = std::chrono::steady_clock::now();
  lobby();
  double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double dCpu = (double)(clock() - c0) / CLOCKS_PER_SEC;
  caller.join();
  double dShare = 100.0 * dCpu / dWall;
  printf("idle lobby:   %.1f s idle used %.3f s CPU = %.2f %% of a core (target < 1 %%) %s\n", dWall,
         dCpu, dShare, dShare < 1.0 ? "MET" : "MISSED");
  return 0;
}
