/*
** spawnprobe_posix.cpp - the probe's view of its own process on Linux.
*/
#include "spawnprobe.h"

#include <fcntl.h>

#include <fstream>
#include <iterator>

extern char **environ;

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails when the number
// is not open.
int SpawnProbeHandleIsOpen(uintptr_t h) { return fcntl((int)h, F_GETFD) != -1; }

// Each argument in cmdline ends with a null byte, so empty arguments survive: "prog", null, "a",
// null, null gives "prog", "a" and "".
std::vector<std::string> SpawnProbeOwnArguments(void) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

std::vector<std::string> SpawnProbeEnvironment(void) {
  std::vector<std::string> env;
  for (char **p = environ; *p != nullptr; ++p) env.push_back(*p);
  return env;
}
