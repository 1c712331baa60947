/*
** hostrun_posix.cpp - the host process and the caller's connection for the end-to-end tests.
*/
#include "hostrun.h"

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
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef BBSHOST_BIN
#error "BBSHOST_BIN must name the host program"
#endif

/* Milliseconds since an arbitrary origin. */
static long long NowMs(void) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/* Waits up to nMs for fd to become readable (hang-up counts). */
static int WaitReadable(int fd, int nMs) {
  struct pollfd p = {fd, POLLIN, 0};
  int r;
  do {
    // A negative wait is raised to 0, because poll would take it as no limit at all.
    r = poll(&p, 1, nMs < 0 ? 0 : nMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// Quiet means that more may still come, while end means that the pipe is closed for good.
enum { kPumpEnd = 0, kPumpData, kPumpQuiet };

/* Reads what the host printed, waiting up to nMs for something. */
static int HostRunPump(tHostRun *pHost, int nMs) {
  // Returns at once without waiting, so a loop around this needs a pause of its own.
  if (pHost->hOutput < 0) return kPumpEnd;
  if (!WaitReadable(pHost->hOutput, nMs)) return kPumpQuiet;
  char buf[4096];
  ssize_t n = read(pHost->hOutput, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return kPumpQuiet;
    close(pHost->hOutput);
    // Marks the pipe as gone, so that HostRunKill does not close a descriptor number that may have
    // been reused.
    pHost->hOutput = -1;
    return kPumpEnd;
  }
  pHost->output.append(buf, (size_t)n);
  return kPumpData;
}

int HostRunStart(tHostRun *pHost, const std::vector<std::string> &args) {
  int aPipe[2];
  // Close-on-exec drops both pipe ends in the new program, while the copies dup2 makes on 1 and 2
  // stay open.
  if (pipe2(aPipe, O_CLOEXEC) != 0) return 0;
  std::vector<char *> argv;
  argv.push_back((char *)BBSHOST_BIN);
  // These pointers lead into args and are built before the fork, so the child has only dup2 and
  // exec left to do.
  for (const std::string &arg : args) argv.push_back((char *)arg.c_str());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    close(aPipe[0]);
    close(aPipe[1]);
    return 0;
  }
  if (pid == 0) {
    dup2(aPipe[1], 1);
    dup2(aPipe[1], 2);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and buffered output copied from the test process.
    _exit(127);
  }
  // With this end left open here, the pipe would never report its end.
  close(aPipe[1]);
  pHost->nProcess = pid;
  pHost->hOutput = aPipe[0];
  pHost->output.clear();
  // On failure the process and pipe stay in pHost, so HostRunKill is still needed.
  if (!HostRunWaitFor(pHost, "listening on 127.0.0.1:", 10000)) return 0;
  if (!HostRunWaitFor(pHost, "\n", 2000)) return 0;
  size_t at = pHost->output.find("listening on 127.0.0.1:") + strlen("listening on 127.0.0.1:");
  pHost->nPort = atoi(pHost->output.c_str() + at);
  return pHost->nPort > 0;
}

// Searches all output since the start, so text printed before the call counts as well.
int HostRunWaitFor(tHostRun *pHost, const std::string &text, int nTimeoutMs) {
  long long nEnd = NowMs() + nTimeoutMs;
  while (pHost->output.find(text) == std::string::npos) {
    long long nLeft = nEnd - NowMs();
    if (nLeft <= 0 || HostRunPump(pHost, (int)nLeft) == kPumpEnd)
      return pHost->output.find(text) != std::string::npos;
  }
  return 1;
}

int HostRunWaitExit(tHostRun *pHost, int nTimeoutMs, int *pnExitCode) {
  long long nEnd = NowMs() + nTimeoutMs;
  while (pHost->nProcess != 0) {
    int nStatus = 0;
    // Polled without blocking, so the pipe is emptied in between and a talkative host cannot stall
    // on a full one.
    pid_t r = waitpid(pHost->nProcess, &nStatus, WNOHANG);
    if (r == pHost->nProcess) {
      // The id is spent once collected, and HostRunKill must not signal it again. A host ended by
      // signal 9 is reported as 137.
      pHost->nProcess = 0;
      /* What it printed last; a process it left behind may hold the pipe open. */
      while (HostRunPump(pHost, 200) == kPumpData) {
      }
      *pnExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
      return 1;
    }
    if (NowMs() >= nEnd) break;
    // After the pipe has ended the pump no longer waits, so the sleep keeps this loop from
    // spinning.
    if (HostRunPump(pHost, 20) == kPumpEnd) usleep(20000);
  }
  HostRunKill(pHost);
  return 0;
}

// Only asks; nProcess stays set so that HostRunWaitExit can collect the exit code.
void HostRunStop(tHostRun *pHost) {
  if (pHost->nProcess != 0) kill(pHost->nProcess, SIGTERM);
}

// Waits after the kill so that no zombie remains. A second call does nothing, and output is kept
// for the caller to read.
void HostRunKill(tHostRun *pHost) {
  if (pHost->nProcess != 0) {
    kill(pHost->nProcess, SIGKILL);
    waitpid(pHost->nProcess, nullptr, 0);
    pHost->nProcess = 0;
  }
  if (pHost->hOutput >= 0) {
    close(pHost->hOutput);
    pHost->hOutput = -1;
  }
}

int CallerConnect(int nPort) {
  // Close-on-exec keeps later hosts from inheriting this socket, which would hold the connection
  // open after CallerHangUp.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((uint16_t)nPort);
  if (connect(s, (struct sockaddr *)&addr, sizeof addr) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int CallerLocalPort(int hSocket) {
  struct sockaddr_in addr;
  socklen_t len = sizeof addr;
  if (getsockname(hSocket, (struct sockaddr *)&addr, &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

int CallerSend(int hSocket, const std::string &text) {
  size_t nDone = 0;
  while (nDone < text.size()) {
    // May take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed connection into
    // an error instead of a SIGPIPE that would end the test program.
    ssize_t n = send(hSocket, text.data() + nDone, text.size() - nDone, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    nDone += (size_t)n;
  }
  return 1;
}

/* Reads one piece into *pSeen, waiting up to nMs. Returns 0 once the connection closed. */
static int CallerPump(int hSocket, int nMs, std::string *pSeen) {
  // Silence also returns 1, so callers must watch their own deadline.
  if (!WaitReadable(hSocket, nMs)) return 1;
  char buf[4096];
  ssize_t n = recv(hSocket, buf, sizeof buf, 0);
  if (n < 0 && errno == EINTR) return 1;
  if (n <= 0) return 0;
  pSeen->append(buf, (size_t)n);
  return 1;
}

// *pSeen is not cleared, so a match in text from earlier calls returns at once.
int CallerReadUntil(int hSocket, const std::string &text, int nTimeoutMs, std::string *pSeen) {
  long long nEnd = NowMs() + nTimeoutMs;
  while (pSeen->find(text) == std::string::npos) {
    long long nLeft = nEnd - NowMs();
    if (nLeft <= 0 || !CallerPump(hSocket, (int)nLeft, pSeen)) break;
  }
  return pSeen->find(text) != std::string::npos;
}

int CallerReadToClose(int hSocket, int nTimeoutMs, std::string *pSeen) {
  long long nEnd = NowMs() + nTimeoutMs;
  for (;;) {
    long long nLeft = nEnd - NowMs();
    if (nLeft <= 0) return 0;
    if (!CallerPump(hSocket, (int)nLeft, pSeen)) return 1;
  }
}

void CallerHangUp(int hSocket) {
  if (hSocket >= 0) close(hSocket);
}

int TestRunProgram(const std::vector<std::string> &args, std::string *pOutput, int nTimeoutMs) {
  pOutput->clear();
  if (args.empty()) return -1;
  tHostRun run; /* the same pipe and wait as for the host */
  int aPipe[2];
  if (pipe2(aPipe, O_CLOEXEC) != 0) return -1;
  std::vector<char *> argv;
  for (const std::string &arg : args) argv.push_back((char *)arg.c_str());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(aPipe[0]);
    close(aPipe[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(aPipe[1], 1);
    dup2(aPipe[1], 2);
    // Unlike the host's execv, this searches PATH. A program that cannot be started shows up as
    // exit code 127.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(aPipe[1]);
  run.nProcess = pid;
  run.hOutput = aPipe[0];
  int nCode = -1;
  if (!HostRunWaitExit(&run, nTimeoutMs, &nCode)) nCode = -1;
  // Still needed after success, since a quiet pipe can be left open by the wait.
  HostRunKill(&run);
  *pOutput = run.output;
  return nCode;
}

std::string TestMakeTempDir(void) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char szTemplate[] = "/tmp/hx-XXXXXX";
  if (mkdtemp(szTemplate) == nullptr) return std::string();
  return szTemplate;
}

std::string TestReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open ends at once, which gives the empty text.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestRealPath(const std::string &path) {
  char szResolved[PATH_MAX];
  // A path that cannot be resolved, such as a missing one, comes back unchanged.
  if (realpath(path.c_str(), szResolved) == nullptr) return path;
  return szResolved;
}
