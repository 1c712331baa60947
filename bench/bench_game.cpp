/*
** bench_game - what the game's screens cost over a real connection: the bytes and TCP packets of
** one lobby draw and of one adventure scene with its art, the CPU the idle lobby uses in 30
** seconds, and how soon the lobby answers a key: from the caller's send to the first byte and to
** the whole redrawn lobby, beside a bare server on the same kind of connection that answers a key
** with as many bytes in one write. The BBS hands the socket over with Nagle's rule on; a second run
** ("--host-nodelay", started by the first) hands it over with TCP_NODELAY set, as some hosts do, and
** repeats the draw and the redraw figures.
** Targets: the idle lobby under 1 % of a core; median lobby key-to-echo latency under 5 ms; a lobby
** (re)draw in at most 2 packets; key to whole lobby within 3 times the bare server's round trip.
*/
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "tcpcount.h"
#include "testnet.h"

using namespace hollox;

using BenchClock = std::chrono::steady_clock;

static double MsSince(BenchClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

static double Median(std::vector<double> samples) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

/* The data packets the caller's side received since *pnBefore, which moves on; -1 when unknown. */
static long PacketsSince(tTestSocket s, long *pnBefore) {
  long nNow = TestSocketDataSegmentsIn(s);
  long nPackets = nNow < 0 || *pnBefore < 0 ? -1 : nNow - *pnBefore;
  *pnBefore = nNow;
  return nPackets;
}

/* The bytes and packets one drawing sends to the caller. */
struct tDrawn {
  size_t nBytes;
  long nPackets;
  double dDrawMs; /* the door's own time for the drawing */
};

enum { kDrawSamples = 20 };

/* Bytes and packets of the first drawing; the door's time is the median of kDrawSamples. */
template <typename Draw> static tDrawn Drawn(Draw draw) {
  tDrawn drawn = {0, -1, -1};
  std::vector<double> times;
  for (int i = 0; i < kDrawSamples; ++i) {
    TestKitDiscard();
    long nBefore = TestSocketDataSegmentsIn(TestKitPeer());
    auto t0 = BenchClock::now();
    draw();
    times.push_back(MsSince(t0));
    size_t nBytes = TestSocketRead(TestKitPeer(), 200, 50).size();
    if (i == 0) drawn = {nBytes, PacketsSince(TestKitPeer(), &nBefore), -1};
  }
  drawn.dDrawMs = Median(times);
  return drawn;
}

/* Reads until nWanted bytes came (or 2 s passed); 1 when they did. */
static int ReadBytes(tTestSocket s, size_t nWanted) {
  size_t nHave = 0;
  char abtChunk[4096];
  auto t0 = BenchClock::now();
  while (nHave < nWanted && MsSince(t0) < 2000) {
    if (!TestSocketWaitReadable(s, 50)) continue;
    long n = TestSocketReceive(s, abtChunk, sizeof abtChunk);
    if (n <= 0) return 0;
    nHave += (size_t)n;
  }
  return nHave >= nWanted;
}

/* What the caller measured of the lobby's answers to a key. */
struct tLobbyKeys {
  std::vector<double> firstByte, wholeScreen;
  size_t nScreenBytes = 0;
  long nMostPackets = -1;
};

enum { kKeySamples = 40, kSizingSamples = 3 };

/*
** The caller presses a key the lobby does not use, at uneven moments, and times the lobby's
** redraw; then leaves with Q. The first answers, read to a pause, give the redraw's size; later
** ones are timed to their first byte and to that many bytes. Runs while lobby() runs on the door's
** thread.
*/
static void CallerTimesLobbyKeys(tLobbyKeys *pKeys) {
  tTestSocket caller = TestKitPeer();
  TestSocketRead(caller, 500, 200); /* the first lobby draw */
  for (int i = 0; i < kKeySamples; ++i) {
    TestSocketRead(caller, 20 + (i * 37) % 180, 5); /* idle a little, draining */
    long nBefore = TestSocketDataSegmentsIn(caller);
    auto t0 = BenchClock::now();
    TestSocketSendText(caller, "x");
    if (!TestSocketWaitReadable(caller, 2000)) continue;
    pKeys->firstByte.push_back(MsSince(t0));
    if (i < kSizingSamples) {
      size_t nBytes = TestSocketRead(caller, 200, 30).size();
      if (pKeys->nScreenBytes == 0 || nBytes < pKeys->nScreenBytes) pKeys->nScreenBytes = nBytes;
      continue;
    }
    if (!ReadBytes(caller, pKeys->nScreenBytes)) continue;
    pKeys->wholeScreen.push_back(MsSince(t0));
    pKeys->nMostPackets = std::max(pKeys->nMostPackets, PacketsSince(caller, &nBefore));
  }
  TestSocketSendText(caller, "q");
}

/* A bare server's round trip: it answers each key with nBytes in one write, on a loopback pair. */
static double BareServerRoundTrip(size_t nBytes) {
  tTestSocket server = 0, client = 0;
  if (!TestSocketPairOpen(&server, &client)) return -1;
  std::string answer(nBytes, 'x');
  std::thread serve([&] {
    char key;
    while (TestSocketWaitReadable(server, 5000) && TestSocketReceive(server, &key, 1) == 1 && key != 'q')
      TestSocketSend(server, answer.data(), answer.size());
  });
  std::vector<double> samples;
  for (int i = 0; i < kKeySamples; ++i) {
    TestSocketRead(client, 20 + (i * 37) % 180, 5);
    auto t0 = BenchClock::now();
    TestSocketSendText(client, "x");
    if (ReadBytes(client, nBytes)) samples.push_back(MsSince(t0));
  }
  TestSocketSendText(client, "q");
  serve.join();
  TestSocketClose(server);
  TestSocketClose(client);
  return Median(samples);
}

static void BenchLobbyLatency(void) {
  tLobbyKeys keys;
  std::thread caller(CallerTimesLobbyKeys, &keys);
  lobby();
  caller.join();
  if (keys.firstByte.empty() || keys.wholeScreen.empty()) {
    printf("lobby key:    no samples\n");
    return;
  }
  double dFirst = Median(keys.firstByte), dWhole = Median(keys.wholeScreen);
  double dWorst = *std::max_element(keys.firstByte.begin(), keys.firstByte.end());
  printf("lobby key:    %zu samples, key-to-echo median %.2f ms, worst %.2f ms "
         "(target: median < 5 ms) %s\n",
         keys.firstByte.size(), dFirst, dWorst, dFirst < 5.0 ? "MET" : "MISSED");
  double dBare = BareServerRoundTrip(keys.nScreenBytes);
  printf("lobby screen: key to the whole %zu-byte redraw median %.2f ms; a bare server answering with "
         "as many bytes %.2f ms: %.2f x (target <= 3 x) %s\n",
         keys.nScreenBytes, dWhole, dBare, dWhole / dBare, dBare > 0 && dWhole <= 3 * dBare ? "MET" : "MISSED");
  printf("lobby redraw: at most %ld packets per redraw (target <= 2) %s\n", keys.nMostPackets,
         keys.nMostPackets >= 1 && keys.nMostPackets <= 2 ? "MET" : "MISSED");
}

/* The lobby's draw and redraw packets on a socket the host handed over with TCP_NODELAY set. */
static int BenchHostNoDelay(void) {
  if (!TestKitStartSocketSessionHostNoDelay()) {
    fprintf(stderr, "bench_game: could not start a session on a TCP_NODELAY socket\n");
    return 1;
  }
  od_control.inactivity_seconds = 0;
  season_bind();
  printf("host TCP_NODELAY on: the door's socket reads TCP_NODELAY %d in the session\n",
         TestSocketGetNoDelay(TestKitDoorSocket()));
  tDrawn lobbyDraw = Drawn([] { draw_lobby(); });
  printf("lobby draw:   %ld packets with the host's TCP_NODELAY on (target <= 2) %s\n", lobbyDraw.nPackets,
         lobbyDraw.nPackets >= 1 && lobbyDraw.nPackets <= 2 ? "MET" : "MISSED");
  BenchLobbyLatency();
  return 0;
}

/* Runs this program again for the TCP_NODELAY figures: a process holds one kit session. */
static void RunHostNoDelay(const char *pszSelf) {
  std::string command = std::string("\"") + pszSelf + "\" --host-nodelay";
  fflush(stdout);
  if (std::system(command.c_str()) != 0) printf("host TCP_NODELAY on: the run failed\n");
}

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "--host-nodelay") return BenchHostNoDelay();
  if (!TestKitStartSocketSession()) {
    fprintf(stderr, "bench_game: could not start a session\n");
    return 1;
  }
  od_control.inactivity_seconds = 0;
  season_bind();
  tDrawn lobbyDraw = Drawn([] { draw_lobby(); });
  run_state.level = 3;
  run_state.hp = 80;
  run_state.energy = 60;
  tDrawn sceneDraw = Drawn([] { scene(stage_clues[run_state.level]); });
  printf("screens:      one lobby draw sends %zu bytes in %ld packets (drawn in %.2f ms); one scene with "
         "art sends %zu bytes in %ld packets (drawn in %.2f ms) (%s)\n",
         lobbyDraw.nBytes, lobbyDraw.nPackets, lobbyDraw.dDrawMs, sceneDraw.nBytes, sceneDraw.nPackets,
         sceneDraw.dDrawMs, seasons[season_index].month_name);
  printf("lobby draw:   %ld packets (target <= 2) %s\n", lobbyDraw.nPackets,
         lobbyDraw.nPackets >= 1 && lobbyDraw.nPackets <= 2 ? "MET" : "MISSED");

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
  auto t0 = BenchClock::now();
  lobby();
  double dWall = MsSince(t0) / 1e3;
  double dCpu = (double)(clock() - c0) / CLOCKS_PER_SEC;
  caller.join();
  double dShare = 100.0 * dCpu / dWall;
  printf("idle lobby:   %.1f s idle used %.3f s CPU = %.2f %% of a core (target < 1 %%) %s\n", dWall,
         dCpu, dShare, dShare < 1.0 ? "MET" : "MISSED");
  RunHostNoDelay(argv[0]);
  return 0;
}
