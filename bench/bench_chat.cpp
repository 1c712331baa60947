/*
** bench_chat.cpp - key-to-echo latency in the chat room: a caller types while the hub answers at
** once, and again while it takes 1.5 s over every chat request. The worker talks to the hub on its
** own thread, so the caller's echo must not notice: the same median, under 5 ms.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chate2e.h"
#include "chattest.h"
#include "hostrun.h"
#include "kitsession.h"

namespace fs = std::filesystem;

enum { kKeys = 70 };

/* Milliseconds from each key sent to its echo on the caller's line, sorted. */
static bool measure(const std::string &dir, const std::string &ca, const char *pszFault, std::vector<double> *pTimes) {
  tChatHub hub;
  hub.state = dir + "/hub-" + (pszFault ? "slow" : "fast");
  hub.ca = ca;
  std::vector<std::string> options;
  if (pszFault != nullptr) options = {"--fault", pszFault};
  if (!hub.Start(options)) {
    fprintf(stderr, "the test hub did not start\n");
    return false;
  }
  std::string name = std::string("Bench ") + (pszFault ? "Slow" : "Fast");
  std::string secret = ChatTestSecret(48);
  std::string game = dir + "/" + name;
  std::string why;
  tChatVisit visit;
  bool bOk = ChatTestRegister(hub.url, name, secret) && ChatE2EMakeBbs(game, name, secret, hub.url) &&
             ChatE2EEnter(&visit, game, ca, "Bencher", 80, &why) && ChatE2EOpenRoom(&visit, &why);
  /* The room's first exchange has started; with the slow hub it is now under way. */
  if (bOk) bOk = visit.WaitFor([&] { return visit.RowWith("players online") == 2; }, 20000);
  if (!bOk) {
    fprintf(stderr, "no chat room: %s\n", why.c_str());
    hub.Stop();
    return false;
  }
  for (int i = 0; i < kKeys && bOk; ++i) {
    char chKey = (char)('a' + i % 26);
    size_t nSeen = VtScreenRaw(visit.screen).size();
    auto start = std::chrono::steady_clock::now();
    visit.Send(std::string(1, chKey));
    bOk = visit.WaitFor([&] { return VtScreenRaw(visit.screen).find(chKey, nSeen) != std::string::npos; }, 5000);
    pTimes->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  hub.Stop();
  std::sort(pTimes->begin(), pTimes->end());
  return bOk;
}

static double percentile(const std::vector<double> &times, double p) {
  return times[(size_t)(p * (double)(times.size() - 1) + 0.5)];
}

int main(void) {
  std::string dir = TestMakeTempDir();
  if (dir.empty()) return 1;
  std::string ca = dir + "/ca"; /* the hub makes a throw-away CA here on its first start */
  fs::create_directories(ca);
  std::vector<double> fast, slow;
  tChatHub warm;
  warm.state = dir + "/hub-warm";
  warm.ca = ca;
  bool bOk = warm.Start({});
  warm.Stop();
  TestKitSetEnv("SSL_CERT_FILE", (ca + "/ca.pem").c_str());
  bOk = bOk && measure(dir, ca, nullptr, &fast) && measure(dir, ca, "chat=slow:1500", &slow);
  std::error_code error;
  fs::remove_all(dir, error);
  if (!bOk) {
    printf("bench_chat: could not measure\n");
    return 1;
  }
  double nFast = percentile(fast, 0.5), nSlow = percentile(slow, 0.5);
  printf("key-to-echo in the chat room, %d keys each (ms): median / 90th / max\n", kKeys);
  printf("  fast hub:              %6.2f / %6.2f / %6.2f\n", nFast, percentile(fast, 0.9), fast.back());
  printf("  hub slow (1.5 s each): %6.2f / %6.2f / %6.2f\n", nSlow, percentile(slow, 0.9), slow.back());
  bool bMet = nFast < 5.0 && nSlow < 5.0 && nSlow - nFast <= 1.0;
  printf("target: the same median (within 1 ms), both under 5 ms: %s\n", bMet ? "MET" : "NOT MET");
  return 0;
}
