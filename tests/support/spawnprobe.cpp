/*
** spawnprobe.cpp - the portable half of the child-program probe.
*/
#include "spawnprobe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testnet.h"

// An order may read "line=7|exit=3|sleep=0|text=hi|report=/tmp/r". The line text must not contain
// '|', which would end its field early when the value is split.
std::string SpawnProbeValue(const tSpawnProbeOrder &order) {
  return "line=" + std::to_string(order.hLine) + "|exit=" + std::to_string(order.nExitCode) +
         "|sleep=" + std::to_string(order.nSleepMs) + "|text=" + order.lineText +
         "|report=" + order.reportPath;
}

/* Splits the value back; the report path comes last so it may hold any character. */
static tSpawnProbeOrder SpawnProbeParse(const std::string &value) {
  tSpawnProbeOrder order;
  size_t at = 0;
  while (at < value.size()) {
    size_t eq = value.find('=', at);
    if (eq == std::string::npos) break;
    std::string key = value.substr(at, eq - at);
    // The report takes everything up to the end of the value, so a '|' in the path does not cut
    // it; other fields stop at the next '|'.
    size_t end = key == "report" ? value.size() : value.find('|', eq + 1);
    if (end == std::string::npos) end = value.size();
    std::string field = value.substr(eq + 1, end - eq - 1);
    if (key == "line") order.hLine = (uintptr_t)strtoull(field.c_str(), nullptr, 10);
    if (key == "exit") order.nExitCode = atoi(field.c_str());
    if (key == "sleep") order.nSleepMs = atoi(field.c_str());
    if (key == "text") order.lineText = field;
    if (key == "report") order.reportPath = field;
    at = end + 1;
  }
  return order;
}

static int SpawnProbeRun(const char *pszValue) {
  tSpawnProbeOrder order = SpawnProbeParse(pszValue);
  // Tested before the report file is opened: if the line did not reach this process, the new file
  // could be given the same descriptor number and make the line look open.
  int bLine = order.hLine != 0 && SpawnProbeHandleIsOpen(order.hLine);
  if (bLine && !order.lineText.empty()) TestSocketSendText((tTestSocket)order.hLine, order.lineText);
  if (order.nSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(order.nSleepMs));
  std::ofstream report(order.reportPath, std::ios::binary);
  report << (bLine ? "line open\n" : "line closed\n");
  std::vector<std::string> args = SpawnProbeOwnArguments();
  for (size_t i = 1; i < args.size(); ++i) report << "arg " << args[i] << "\n";
  const char *pszMark = getenv(SPAWN_PROBE_MARK_VARIABLE);
  report << "mark " << (pszMark != nullptr ? pszMark : "(none)") << "\n";
  report.close();
  return order.nExitCode;
}

// Belongs early in main: in a probe process it does not return, because exit ends the process with
// the ordered code before any tests would run. An empty variable counts as not set.
int SpawnProbeDispatch(void) {
  const char *pszValue = getenv(SPAWN_PROBE_VARIABLE);
  if (pszValue == nullptr || pszValue[0] == '\0') return 0;
  exit(SpawnProbeRun(pszValue));
}

std::vector<std::string> SpawnProbeReport(const std::string &reportPath) {
  std::ifstream in(reportPath, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
