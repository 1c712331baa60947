/*
** doorproc_posix.cpp - a door started directly on a loopback connection (see doorproc.h).
*/
#include "doorproc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Runs a door program on one end of a loopback connection and watches the other. DoorStart closes
// the parent's copy of the door's end, so CallerReadSome can see the connection close once the
// door has gone. A started door is reaped through DoorWaitExit or DoorKill, the first polling
// against a steady clock that changes of the system time do not move.
static long long NowMs(void) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int DoorConnectionPair(int *phCaller, int *phDoor) {
  int hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (hListen < 0) return 0;
  struct sockaddr_in addr;
  // The port stays 0, so bind picks a free one and getsockname puts it into addr for connect.
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nLength = sizeof addr;
  int hCaller = -1, hDoor = -1;
  if (bind(hListen, (struct sockaddr *)&addr, sizeof addr) == 0 && listen(hListen, 1) == 0 &&
      getsockname(hListen, (struct sockaddr *)&addr, &nLength) == 0) {
    hCaller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The listen backlog completes the connection, so connect and accept can run in turn on one
    // thread.
    if (hCaller >= 0 && connect(hCaller, (struct sockaddr *)&addr, sizeof addr) == 0)
      hDoor = accept(hListen, nullptr, nullptr); /* no CLOEXEC: the door inherits it */
  }
  close(hListen);
  if (hDoor < 0) {
    if (hCaller >= 0) close(hCaller);
    return 0;
  }
  *phCaller = hCaller;
  *phDoor = hDoor;
  return 1;
}

int DoorStart(const std::vector<std::string> &args, const std::string &cwd, int hDoor) {
  std::vector<char *> argv;
  for (const std::string &arg : args) argv.push_back((char *)arg.c_str());
  argv.push_back(nullptr);
  pid_t pid = args.empty() ? -1 : fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  close(hDoor);
  return pid > 0 ? (int)pid : 0;
}

int DoorWaitExit(int nProcess, int nTimeoutMs, int *pnExitCode) {
  long long nEnd = NowMs() + nTimeoutMs;
  for (;;) {
    int nStatus = 0;
    pid_t r = waitpid(nProcess, &nStatus, WNOHANG);
    // A door ended by a signal reports 128 plus its number: SIGKILL, 9, gives 137.
    if (r == nProcess) {
      *pnExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
      return 1;
    }
    if (r < 0 || NowMs() >= nEnd) break;
    usleep(20000);
  }
  DoorKill(nProcess);
  return 0;
}

void DoorKill(int nProcess) {
  // kill would take 0 or a negative id as a process group.
  if (nProcess <= 0) return;
  if (kill(nProcess, SIGKILL) == 0) waitpid(nProcess, nullptr, 0);
}

int CallerReadSome(int hSocket, int nTimeoutMs, std::string *pSeen) {
  struct pollfd p = {hSocket, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, nTimeoutMs < 0 ? 0 : nTimeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return 1;
  char buf[4096];
  ssize_t n;
  do {
    n = read(hSocket, buf, sizeof buf); /* also for a pipe or a terminal (stdioproc.h) */
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  pSeen->append(buf, (size_t)n);
  return 1;
}
