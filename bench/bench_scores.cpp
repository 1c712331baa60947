/*
** bench_scores - what a score save costs: one save with 512 records already in data/story.tsv
** (median of 20), and 32 nodes saving at the same moment (32 processes: this program started
** again with "--child DIR NODE"). Target: the 32 finish within twice their summed work (32
** one-save times), with no line lost.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "calendar.h"
#include "scores.h"
#include "state.h"

using namespace hollox;

namespace fs = std::filesystem;

enum { kRecords = 512, kSingleSaves = 20, kNodes = 32 };

/* Generous, for 32 Wine processes on a small machine. */
static const int kStartWaitMs = 180000;

static double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

/* Wall-clock nanoseconds: comparable between processes, unlike a per-process clock. */
static long long WallNs(void) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

static bool WriteText(const std::string &path, const std::string &text) {
  FILE *file = fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  bool ok = fputs(text.c_str(), file) >= 0;
  return fclose(file) == 0 && ok;
}

static int CountLines(const char *path) {
  FILE *file = fopen(path, "r");
  if (file == nullptr) return 0;
  int lines = 0, c;
  while ((c = fgetc(file)) != EOF) lines += c == '\n';
  fclose(file);
  return lines;
}

/* A game directory with data/ and 512 story records; "" on failure. */
static std::string PrepareDir(const char *tag) {
  std::random_device random;
  fs::path dir = fs::temp_directory_path() / ("hollox-bench-" + std::string(tag) + "-" + std::to_string(random()));
  std::error_code ec;
  fs::create_directories(dir / "data", ec);
  if (ec) return "";
  return dir.string();
}

static std::string StoryRecords(void) {
  std::string text;
  for (int i = 0; i < kRecords; ++i)
    text += "20261031\tSURVIVOR" + std::to_string(i) + "\t" + std::to_string(i * 37 % 9973) + "\t3\t0\n";
  return text;
}

/* The state of a finished story run for the given node. */
static void SetRunState(int node) {
  storage_ok = 1;
  snprintf(run_state.player, sizeof run_state.player, "NODE%02d", node);
  snprintf(profile_path, sizeof profile_path, "data/profile-%016x.tsv", node);
  season_year = 2026;
  season_index = kOctober;
  season_day = 31;
  season_stamp = 2026303;
  run_state.score = 5000 + node;
  run_state.level = 2;
  run_state.hp = 10;
}

/* The child: reports ready, waits for "go", saves once and writes when it finished. */
static int RunChild(const char *dir, int node) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return 2;
  SetRunState(node);
  if (!WriteText("ready-" + std::to_string(node), "")) return 3;
  for (int waited = 0; !fs::exists("go"); ++waited) {
    if (waited > kStartWaitMs) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (score_save(0) != kScoreSaved) return 5;
  return WriteText("done-" + std::to_string(node), std::to_string(WallNs())) ? 0 : 6;
}

/* Median time of one save, the story file reset to 512 records before each. */
static double MedianSingleSave(const std::string &records) {
  std::vector<double> times;
  SetRunState(1);
  for (int i = 0; i < kSingleSaves; ++i) {
    if (!WriteText("data/story.tsv", records)) return -1;
    auto t0 = std::chrono::steady_clock::now();
    int status = score_save(0);
    times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    if (status != kScoreSaved) return -1;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

static bool AllReady(void) {
  for (int node = 1; node <= kNodes; ++node)
    if (!fs::exists("ready-" + std::to_string(node))) return false;
  return true;
}

static long long ReadNs(const std::string &path) {
  FILE *file = fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  long long ns = 0;
  if (fscanf(file, "%lld", &ns) != 1) ns = 0;
  fclose(file);
  return ns;
}

struct Together {
  double lastSave = -1, lastExit = -1; /* seconds from the start signal */
  int failed = 0;
};

/* Starts the children in this directory, gives the start signal and waits for them all. */
static Together AllAtOnce(const std::string &self, const std::string &dir) {
  Together result;
  std::vector<int> codes(kNodes, -1);
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    std::string command = "\"" + self + "\" --child \"" + dir + "\" " + std::to_string(node);
    nodes.emplace_back([&codes, command, node] { codes[node - 1] = std::system(command.c_str()); });
  }
  for (int waited = 0; waited < kStartWaitMs && !AllReady(); waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  long long goNs = WallNs();
  auto t0 = std::chrono::steady_clock::now();
  WriteText("go", "");
  for (std::thread &node : nodes) node.join();
  result.lastExit = Seconds(std::chrono::steady_clock::now() - t0);
  long long lastNs = 0;
  for (int node = 1; node <= kNodes; ++node) {
    result.failed += codes[node - 1] != 0;
    lastNs = std::max(lastNs, ReadNs("done-" + std::to_string(node)));
  }
  if (lastNs > 0) result.lastSave = (double)(lastNs - goNs) / 1e9;
  return result;
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "--child") == 0) return RunChild(argv[2], atoi(argv[3]));
  std::error_code ec;
  std::string self = fs::absolute(argv[0], ec).string();
  const std::string records = StoryRecords();

  std::string single = PrepareDir("one");
  fs::current_path(single, ec);
  double one = single.empty() || ec ? -1 : MedianSingleSave(records);
  if (one < 0) {
    fprintf(stderr, "bench_scores: a single save failed\n");
    return 1;
  }
  printf("one save:     %.2f ms with %d records present (median of %d)\n", one * 1e3, kRecords, kSingleSaves);

  std::string shared = PrepareDir("together");
  fs::current_path(shared, ec);
  if (shared.empty() || ec || !WriteText("data/story.tsv", records)) {
    fprintf(stderr, "bench_scores: could not prepare the shared directory\n");
    return 1;
  }
  Together together = AllAtOnce(self, shared);
  int story = CountLines("data/story.tsv") - kRecords, outbox = CountLines("data/interbbs-outbox.tsv");
  double work = (double)kNodes * one, budget = 2 * work;
  bool met = together.failed == 0 && story == kNodes && outbox == kNodes && together.lastSave >= 0 &&
             together.lastSave <= budget;
  printf("%d at once:   last save done %.3f s after the start (all exited after %.3f s), %.2f x the "
         "summed work; %d/%d records, %d/%d outbox lines, %d failed\n",
         kNodes, together.lastSave, together.lastExit, together.lastSave / work, story, kNodes, outbox,
         kNodes, together.failed);
  printf("target:       within 2 x %d x %.2f ms = %.3f s, nothing lost %s\n", kNodes, one * 1e3, budget,
         met ? "MET" : "MISSED");

  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(single, ec);
  fs::remove_all(shared, ec);
  return 0;
}
