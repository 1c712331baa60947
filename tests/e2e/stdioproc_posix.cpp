/*
** stdioproc_posix.cpp - doors on pipes or on a pseudo-terminal (see stdioproc.h).
*/
#include "stdioproc.h"

#include "doorproc.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Runs a door as a child process on two pipes or on one pseudo-terminal, and lets a caller write
// to it, read from it, signal it and close its descriptors. Both start functions prepare the
// environment and arguments, fork, and have the child enter its directory and replace itself. They
// fill in the tStdioProc only after a successful fork; the remaining functions work from the
// descriptors and process number kept there. With pipes each direction has its own descriptor,
// while a terminal uses one master for both, so closing has to tell the two cases apart.
extern char **environ;

static long long NowMs(void) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/* The environment with additions, and the argument vector, built before the fork. */
struct tExecParts {
  std::vector<std::string> env;
  // These point into strings owned elsewhere, envp into env above and argv into the caller's args,
  // so both must stay unchanged until execve.
  std::vector<char *> envp, argv;
};

static void BuildExec(const std::vector<std::string> &args, const std::vector<std::string> &env,
                      tExecParts *pParts) {
  for (char **p = environ; *p != nullptr; ++p) {
    std::string entry = *p;
    std::string name = entry.substr(0, entry.find('='));
    bool bReplaced = false;
    // Names are compared up to the '=', so an addition "TERM=ansi" drops an inherited "TERM=xterm"
    // and the child sees a single TERM.
    for (const std::string &add : env) bReplaced = bReplaced || add.substr(0, add.find('=')) == name;
    if (!bReplaced) pParts->env.push_back(entry);
  }
  pParts->env.insert(pParts->env.end(), env.begin(), env.end());
  // Pointers are taken only once env is complete; a later insertion could move the strings and
  // leave envp dangling.
  for (std::string &entry : pParts->env) pParts->envp.push_back((char *)entry.c_str());
  pParts->envp.push_back(nullptr);
  for (const std::string &arg : args) pParts->argv.push_back((char *)arg.c_str());
  pParts->argv.push_back(nullptr);
}

[[noreturn]] static void Exec(const std::string &cwd, tExecParts *pParts) {
  // _exit skips the exit handlers and stdio buffers copied from the parent. Status 126 means the
  // directory could not be entered, 127 that the program could not be started.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // execve does not search PATH, and a relative program path is resolved from cwd because chdir
  // has already run.
  execve(pParts->argv[0], pParts->argv.data(), pParts->envp.data());
  _exit(127);
}

int StdioProcStartPipes(tStdioProc *pProc, const std::vector<std::string> &args, const std::string &cwd,
                        const std::vector<std::string> &env) {
  tExecParts parts;
  BuildExec(args, env, &parts);
  int aIn[2], aOut[2];
  // Copies made by dup2 do not inherit close-on-exec, so the door keeps 0 and 1 but loses the
  // original ends. If it kept aIn[1], it would never see end of input.
  if (pipe2(aIn, O_CLOEXEC) != 0) return 0;
  if (pipe2(aOut, O_CLOEXEC) != 0) {
    close(aIn[0]);
    close(aIn[1]);
    return 0;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(aIn[0], 0);
    dup2(aOut[1], 1);
    Exec(cwd, &parts);
  }
  // The parent drops the child's ends; while it held aOut[1], reading could not reach end of file
  // after the door exits.
  close(aIn[0]);
  close(aOut[1]);
  if (pid < 0) {
    close(aIn[1]);
    close(aOut[0]);
    return 0;
  }
  pProc->nProcess = (int)pid;
  pProc->hToDoor = aIn[1];
  pProc->hFromDoor = aOut[0];
  return 1;
}

int StdioProcStartTerminal(tStdioProc *pProc, const std::vector<std::string> &args, const std::string &cwd,
                           const std::vector<std::string> &env) {
  tExecParts parts;
  BuildExec(args, env, &parts);
  int hMaster = -1, hSlave = -1;
  struct winsize size;
  memset(&size, 0, sizeof size);
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&hMaster, &hSlave, nullptr, nullptr, &size) != 0) return 0;
  fcntl(hMaster, F_SETFD, FD_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    // Only a session leader can take a controlling terminal, so setsid has to precede TIOCSCTTY.
    setsid();
    ioctl(hSlave, TIOCSCTTY, 0);
    dup2(hSlave, 0);
    dup2(hSlave, 1);
    dup2(hSlave, 2);
    if (hSlave > 2) close(hSlave);
    Exec(cwd, &parts);
  }
  if (pid < 0) {
    close(hMaster);
    close(hSlave);
    return 0;
  }
  // The parent keeps the slave open to query the terminal settings later; the flag keeps it out of
  // programs executed afterwards.
  fcntl(hSlave, F_SETFD, FD_CLOEXEC);
  pProc->nProcess = (int)pid;
  pProc->hToDoor = hMaster;
  pProc->hFromDoor = hMaster;
  pProc->hTerminal = hSlave;
  return 1;
}

int StdioProcWrite(tStdioProc *pProc, const std::string &text) {
  size_t nDone = 0;
  while (nDone < text.size()) {
    ssize_t n = write(pProc->hToDoor, text.data() + nDone, text.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    nDone += (size_t)n;
  }
  return 1;
}

int StdioProcReadSome(tStdioProc *pProc, int nTimeoutMs, std::string *pSeen) {
  return CallerReadSome(pProc->hFromDoor, nTimeoutMs, pSeen);
}

int StdioProcReadUntil(tStdioProc *pProc, const std::string &text, int nTimeoutMs, std::string *pSeen) {
  // One deadline covers all the reads, so output that trickles in cannot extend the wait. Text
  // already in *pSeen succeeds without reading.
  long long nEnd = NowMs() + nTimeoutMs;
  while (pSeen->find(text) == std::string::npos) {
    long long nLeft = nEnd - NowMs();
    if (nLeft <= 0 || !StdioProcReadSome(pProc, (int)nLeft, pSeen)) break;
  }
  return pSeen->find(text) != std::string::npos;
}

void StdioProcCloseInput(tStdioProc *pProc) {
  // On a terminal the descriptor is shared with the reading side, so it is left open here.
  if (pProc->hToDoor >= 0 && pProc->hToDoor != pProc->hFromDoor) close(pProc->hToDoor);
  if (pProc->hToDoor != pProc->hFromDoor) pProc->hToDoor = -1;
}

void StdioProcSignal(tStdioProc *pProc, int nSignal) {
  if (pProc->nProcess > 0) kill(pProc->nProcess, nSignal);
}

std::string StdioProcTerminalSettings(const tStdioProc *pProc) {
  struct termios settings;
  // The result is the raw structure, so it is zeroed first to keep padding bytes from making equal
  // settings compare as different.
  memset(&settings, 0, sizeof settings);
  if (pProc->hTerminal < 0 || tcgetattr(pProc->hTerminal, &settings) != 0) return std::string();
  return std::string((const char *)&settings, sizeof settings);
}

int StdioProcTerminalCooked(const tStdioProc *pProc) {
  struct termios settings;
  if (pProc->hTerminal < 0 || tcgetattr(pProc->hTerminal, &settings) != 0) return 0;
  return (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO);
}

void StdioProcClose(tStdioProc *pProc) {
  if (pProc->hToDoor >= 0 && pProc->hToDoor != pProc->hFromDoor) close(pProc->hToDoor);
  if (pProc->hFromDoor >= 0) close(pProc->hFromDoor);
  if (pProc->hTerminal >= 0) close(pProc->hTerminal);
  pProc->hToDoor = pProc->hFromDoor = pProc->hTerminal = -1;
}
