/*
** bench_game - what the game's screens cost over a real connection: the bytes of one lobby draw
** and of one adventure scene with its art, and the CPU the idle lobby uses in 30 seconds.
** Target: the idle lobby under 1 % of a core.
*/
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "calendar.h"
#include "doorkit.h"
#include "kitsession.h"
#include "lobby.h"
#include "screen.h"
#include "state.h"
#include "testnet.h"

/* The bytes one drawing sends to the caller. */
template <typename Draw> static size_t BytesOf(Draw draw) {
  TestKitDiscard();
  draw();
  return TestSocketRead(TestKitPeer(), 200, 50).size();
}

int main(void) {
  if (!TestKitStartSocketSession()) {
    fprintf(stderr, "bench_game: could not start a session\n");
    return 1;
  }
  od_control.inactivity_seconds = 0;
  season_bind();
  size_t nLobby = BytesOf([] { draw_lobby(); });
  level = 3;
  hp = 80;
  energy = 60;
  size_t nScene = BytesOf([] { scene(stage_clues[level]); });
  printf("screens:      one lobby draw sends %zu bytes; one scene with art sends %zu bytes (%s)\n",
         nLobby, nScene, seasons[season_index].month_name);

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
