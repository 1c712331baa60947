/*
** syncprobe_posix.cpp - a stand-in HOLLOX-SYNC for the game's tests. Started as the game starts the
** synchroniser (no arguments, the game directory current), it appends one line to
** "hub/syncprobe.log":
**
**   <pid> <open descriptors besides 0, 1, 2 as fd=target, or "none">
**
** and then stays alive for 15 seconds holding whatever it inherited, as a slow real run would. The
** clock library the game tests preload opens a shared-memory file in every process it enters; that
** descriptor is the probe's own and is left out.
*/
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "fdlist_posix.h"

static std::string LinkTarget(const std::string &path) {
  char szTarget[PATH_MAX];
  ssize_t n = readlink(path.c_str(), szTarget, sizeof szTarget - 1);
  if (n < 0) return "unknown";
  szTarget[n] = '\0';
  return szTarget;
}

/* The open descriptors above 2, leaving out the clock library's. */
static std::string InheritedDescriptors(void) {
  return DescriptorList([](int fd) {
    std::string target = LinkTarget("/proc/self/fd/" + std::to_string(fd));
    return target.rfind("/dev/shm/faketime", 0) == 0 ? std::string() : std::to_string(fd) + "=" + target;
  });
}

int main() {
  std::string line = std::to_string((long)getpid()) + " " + InheritedDescriptors() + "\n";
  int fd = open("hub/syncprobe.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  ssize_t nWritten = write(fd, line.data(), line.size());
  close(fd);
  sleep(15);
  return nWritten == (ssize_t)line.size() ? 0 : 1;
}
