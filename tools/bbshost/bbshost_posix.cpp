/*
** bbshost_posix.cpp - the host's sockets and processes on Linux. One thread runs everything: it
** waits in ppoll for a new caller or a door's end (SIGCHLD is let through only while it waits, so
** no exit is missed), starts each door with fork and exec, and reaps doors with waitpid.
**
** Every descriptor the host opens is close-on-exec; a door inherits its own caller's socket and the
** standard streams, nothing else.
*/
#include "bbshost.h"
#include "bbshost_stdio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char szBusyText[] = "\r\nSorry, every node is busy. Please call again later.\r\n";
static const char szNoDoorText[] = "\r\nSorry, the door could not be started. Please call again later.\r\n";

/* Stop requests (SIGINT, SIGTERM) counted by the handler. */
static volatile sig_atomic_t nStopRequests = 0;

struct tHostState {
  tHostOptions *pOptions;
  tHostNodes Nodes;
  int hListener;          /* -1 once the host takes no more callers */
  sigset_t RunMask;       /* while working: stop and child signals held back */
  sigset_t WaitMask;      /* while waiting in ppoll: let through */
  sigset_t StartMask;     /* what the host started with; a door gets it back */
  int nStopsSeen;
  int bOnceServed;        /* --once: the one caller came */
  int nOnceExitCode;
};

/* One line on standard output, at once: scripts and tests read it as it comes. */
static void HostSay(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
static void HostSay(const char *pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  vfprintf(stdout, pszFormat, args);
  va_end(args);
  fputc('\n', stdout);
  fflush(stdout);
}

/* Ctrl-C or SIGTERM: the main loop stops the host; asked twice, it kills the doors. */
static void HostOnStopSignal(int) { nStopRequests = nStopRequests + 1; }
/* A door ended: only there to interrupt ppoll, the main loop reaps it. */
static void HostOnChildSignal(int) {}

/* A host started with a standard stream closed would hand that number to a caller's socket. */
static void HostEnsureStandardStreams(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int hNull = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (hNull >= 0 && hNull != fd) {
      dup2(hNull, fd);
      close(hNull);
    }
  }
}

/* Installs the handlers and holds the signals back until the host waits. Returns 1. */
static int HostSetUpSignals(tHostState *pState) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = HostOnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = HostOnChildSignal;
  action.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
  /* A caller who hangs up while the host writes to it must not end the host. */
  action.sa_handler = SIG_IGN;
  action.sa_flags = 0;
  sigaction(SIGPIPE, &action, nullptr);

  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGCHLD);
  if (sigprocmask(SIG_BLOCK, &held, &pState->StartMask) != 0) return 0;
  sigprocmask(SIG_SETMASK, nullptr, &pState->RunMask);
  pState->WaitMask = pState->RunMask;
  sigdelset(&pState->WaitMask, SIGINT);
  sigdelset(&pState->WaitMask, SIGTERM);
  sigdelset(&pState->WaitMask, SIGCHLD);
  return 1;
}

/*
** A door path with a slash is made absolute now, since the door may run in another directory; a
** bare name is looked up in PATH when it starts. Returns 1, or 0 when the program is not there.
*/
static int HostResolveDoorPath(tHostOptions *pOptions) {
  static char szResolved[PATH_MAX];
  const char *pszDoor = pOptions->apszDoorArgs[0];
  if (strchr(pszDoor, '/') == nullptr) return 1;
  if (realpath(pszDoor, szResolved) == nullptr) {
    HostSay("bbshost: cannot find the door program %s: %s", pszDoor, strerror(errno));
    return 0;
  }
  if (access(szResolved, X_OK) != 0) {
    HostSay("bbshost: the door program %s cannot be run: %s", szResolved, strerror(errno));
    return 0;
  }
  pOptions->apszDoorArgs[0] = szResolved;
  return 1;
}

/* Listens on 127.0.0.1 at the given port (0: any free one). Returns the socket, or -1. */
static int HostListen(uint16_t nPort) {
  int hListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (hListener < 0) {
    HostSay("bbshost: cannot make a socket: %s", strerror(errno));
    return -1;
  }
  int nOn = 1;
  setsockopt(hListener, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(nPort);
  socklen_t nLength = sizeof address;
  if (bind(hListener, (struct sockaddr *)&address, sizeof address) != 0 ||
      listen(hListener, 16) != 0 ||
      getsockname(hListener, (struct sockaddr *)&address, &nLength) != 0) {
    HostSay("bbshost: cannot listen on 127.0.0.1:%u: %s", (unsigned)nPort, strerror(errno));
    close(hListener);
    return -1;
  }
  HostSay("bbshost: listening on 127.0.0.1:%u", (unsigned)ntohs(address.sin_port));
  return hListener;
}

/* Writes a short notice to a caller who is about to be let go; it may already be gone. */
static void HostTellCaller(int hSocket, const char *pszText) {
  (void)send(hSocket, pszText, strlen(pszText), MSG_NOSIGNAL | MSG_DONTWAIT);
}

/*
** Ends a caller's connection, even if a process the door started still holds the socket; with
** bCloseOnly only the host's own descriptor is closed, as BBSes that just close it do.
*/
static void HostHangUp(int hSocket, int bCloseOnly) {
  if (!bCloseOnly) shutdown(hSocket, SHUT_RDWR);
  close(hSocket);
}

/* Where a door start failed in the child, sent to the parent with the errno. */
enum { kHostFailCwd = 1, kHostFailSocket, kHostFailExec, kHostFailTerminal };

/*
** A --stdio door's terminal becomes its standard streams and, in a session of its own, its
** controlling terminal, so closing the host's side hangs it up. Returns 1.
*/
static int HostTakeTerminal(int hTerminal) {
  if (setsid() < 0 || ioctl(hTerminal, TIOCSCTTY, 0) != 0) return 0;
  for (int fd = 0; fd <= 2; ++fd)
    if (dup2(hTerminal, fd) < 0) return 0;
  return 1;
}

/*
** The child's side of a door start, between fork and exec: only async-signal-safe calls. On any
** failure the step and its errno go to the parent through hReport and the child ends with 127.
** With a terminal (hTerminal >= 0) the door gets the caller there instead of the socket.
*/
[[noreturn]] static void HostDoorChild(const tHostState *pState, const tHostDoorCommand *pCommand,
                                       int hSocket, int hTerminal, int hReport) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &action, nullptr); /* an ignored signal would stay ignored across exec */
  sigprocmask(SIG_SETMASK, &pState->StartMask, nullptr);

  int aFailure[2] = {0, 0};
  if (hTerminal >= 0) {
    if (!HostTakeTerminal(hTerminal)) {
      aFailure[0] = kHostFailTerminal;
      aFailure[1] = errno;
    }
  } else {
    /* Several doors at once must not fight over the host's terminal for input. */
    int hNull = open("/dev/null", O_RDONLY);
    if (hNull >= 0 && hNull != 0) {
      dup2(hNull, 0);
      close(hNull);
    }
  }
  if (aFailure[0] == 0 && pCommand->szCwd[0] != '\0' && chdir(pCommand->szCwd) != 0) {
    aFailure[0] = kHostFailCwd;
    aFailure[1] = errno;
  }
  if (aFailure[0] == 0) {
    /* Descriptors the host itself inherited are not the door's business either. */
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (hTerminal < 0 && fcntl(hSocket, F_SETFD, 0) != 0) {
      aFailure[0] = kHostFailSocket;
      aFailure[1] = errno;
    }
  }
  if (aFailure[0] == 0) {
    const char *pszProgram = pCommand->apszArgv[0];
    if (strchr(pszProgram, '/') != nullptr)
      execv(pszProgram, pCommand->apszArgv);
    else
      execvp(pszProgram, pCommand->apszArgv);
    aFailure[0] = kHostFailExec;
    aFailure[1] = errno;
  }
  (void)write(hReport, aFailure, sizeof aFailure);
  _exit(127);
}

/*
** Starts the door with the caller's socket. Returns the process id, or 0 with a reason in
** pszError (the child, if any, is reaped here).
*/
static pid_t HostSpawnDoor(const tHostState *pState, const tHostDoorCommand *pCommand, int hSocket,
                           int hTerminal, char *pszError, size_t nErrorSize) {
  int aReport[2];
  if (pipe2(aReport, O_CLOEXEC) != 0) {
    snprintf(pszError, nErrorSize, "pipe: %s", strerror(errno));
    return 0;
  }
  fflush(nullptr);
  pid_t nProcess = fork();
  if (nProcess < 0) {
    snprintf(pszError, nErrorSize, "fork: %s", strerror(errno));
    close(aReport[0]);
    close(aReport[1]);
    return 0;
  }
  if (nProcess == 0) HostDoorChild(pState, pCommand, hSocket, hTerminal, aReport[1]);
  close(aReport[1]);

  /* The report pipe closes unread at a successful exec. */
  int aFailure[2] = {0, 0};
  ssize_t nRead;
  do {
    nRead = read(aReport[0], aFailure, sizeof aFailure);
  } while (nRead < 0 && errno == EINTR);
  close(aReport[0]);
  if (nRead <= 0) return nProcess;

  const char *pszReason = nRead == (ssize_t)sizeof aFailure ? strerror(aFailure[1]) : "unknown failure";
  if (aFailure[0] == kHostFailCwd)
    snprintf(pszError, nErrorSize, "cannot enter %s: %s", pCommand->szCwd, pszReason);
  else if (aFailure[0] == kHostFailSocket)
    snprintf(pszError, nErrorSize, "cannot hand over the socket: %s", pszReason);
  else if (aFailure[0] == kHostFailTerminal)
    snprintf(pszError, nErrorSize, "cannot hand over the terminal: %s", pszReason);
  else
    snprintf(pszError, nErrorSize, "%s: %s", pCommand->apszArgv[0], pszReason);
  while (waitpid(nProcess, nullptr, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

/* "127.0.0.1:54321" for the log. */
static void HostPeerName(int hSocket, char *pszOut, size_t nSize) {
  struct sockaddr_in address;
  socklen_t nLength = sizeof address;
  char szIp[INET_ADDRSTRLEN] = "?";
  unsigned nPort = 0;
  if (getpeername(hSocket, (struct sockaddr *)&address, &nLength) == 0 &&
      address.sin_family == AF_INET) {
    inet_ntop(AF_INET, &address.sin_addr, szIp, sizeof szIp);
    nPort = ntohs(address.sin_port);
  }
  snprintf(pszOut, nSize, "%s:%u", szIp, nPort);
}

/* Prepares node nNode for the caller on hSocket and starts its door. Returns 1 when it runs. */
static int HostStartDoor(tHostState *pState, int nNode, int hSocket) {
  const tHostOptions *pOptions = pState->pOptions;
  static char szNodeDir[HOST_PATH_MAX], szDropFile[HOST_PATH_MAX];
  static tHostDoorCommand Command;
  char szText[HOST_DOOR32_SIZE], szError[HOST_PATH_MAX + 128];

  if (!HostNodePaths(pOptions, nNode, szNodeDir, szDropFile, sizeof szNodeDir)) {
    HostSay("node %d: the node directory's path is too long", nNode);
    return 0;
  }
  size_t nLength = HostDoor32Text(pOptions, nNode, hSocket, szText, sizeof szText);
  if (nLength == 0) {
    HostSay("node %d: the drop file does not fit", nNode);
    return 0;
  }
  if (!HostWriteDropFile(szNodeDir, szDropFile, szText, nLength, szError, sizeof szError)) {
    HostSay("node %d: %s", nNode, szError);
    return 0;
  }
  tHostPlaceholders values = {nNode, hSocket, szNodeDir, szDropFile};
  if (!HostBuildDoorCommand(pOptions, &values, &Command)) {
    HostSay("node %d: a door argument is too long", nNode);
    return 0;
  }
  int hTerminal = -1;
  if (pOptions->bStdio) {
    hTerminal = HostStdioOpen(nNode, hSocket, szError, sizeof szError);
    if (hTerminal < 0) {
      HostSay("node %d: %s", nNode, szError);
      return 0;
    }
  }
  pid_t nProcess = HostSpawnDoor(pState, &Command, hSocket, hTerminal, szError, sizeof szError);
  if (pOptions->bStdio) HostStdioDoorStarted(nNode, hTerminal, nProcess != 0);
  if (nProcess == 0) {
    HostSay("node %d: could not start the door: %s", nNode, szError);
    return 0;
  }
  pState->Nodes.aNodes[nNode - 1].nProcess = nProcess;
  pState->Nodes.aNodes[nNode - 1].hSocket = hSocket;

  char szPeer[64];
  HostPeerName(hSocket, szPeer, sizeof szPeer);
  HostSay("node %d: caller from %s, door started (process %d)", nNode, szPeer, (int)nProcess);
  return 1;
}

/* Stops taking callers. */
static void HostCloseListener(tHostState *pState) {
  if (pState->hListener < 0) return;
  close(pState->hListener);
  pState->hListener = -1;
}

/* Takes one waiting caller: gives it a node and a door, or turns it away. */
static void HostAcceptCaller(tHostState *pState) {
  int hSocket = accept4(pState->hListener, nullptr, nullptr, SOCK_CLOEXEC);
  if (hSocket < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
      HostSay("bbshost: accept: %s", strerror(errno));
    return;
  }
  int nNode = HostNodeAcquire(&pState->Nodes);
  if (nNode == 0) {
    char szPeer[64];
    HostPeerName(hSocket, szPeer, sizeof szPeer);
    HostSay("bbshost: every node is busy, caller from %s turned away", szPeer);
    HostTellCaller(hSocket, szBusyText);
    HostHangUp(hSocket, pState->pOptions->bCloseOnly);
    return;
  }
  if (pState->pOptions->bOnce) {
    pState->bOnceServed = 1;
    HostCloseListener(pState);
  }
  if (!HostStartDoor(pState, nNode, hSocket)) {
    HostTellCaller(hSocket, szNoDoorText);
    HostHangUp(hSocket, pState->pOptions->bCloseOnly);
    HostNodeRelease(&pState->Nodes, nNode);
    pState->nOnceExitCode = 127;
  }
}

/* Reports every door that ended, lets its caller go and frees its node. */
static void HostReapDoors(tHostState *pState) {
  for (;;) {
    int nStatus = 0;
    pid_t nProcess = waitpid(-1, &nStatus, WNOHANG);
    if (nProcess <= 0) return;
    int nNode = HostNodeOfProcess(&pState->Nodes, nProcess);
    if (nNode == 0) continue;
    int nExitCode = 0;
    if (WIFEXITED(nStatus)) {
      nExitCode = WEXITSTATUS(nStatus);
      HostSay("node %d: door exited with error level %d", nNode, nExitCode);
    } else {
      int nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
      nExitCode = 128 + nSignal;
      HostSay("node %d: door ended by signal %d (%s)", nNode, nSignal, strsignal(nSignal));
    }
    if (pState->pOptions->bStdio) HostStdioDoorEnded(nNode);
    HostHangUp(pState->Nodes.aNodes[nNode - 1].hSocket, pState->pOptions->bCloseOnly);
    HostNodeRelease(&pState->Nodes, nNode);
    pState->nOnceExitCode = nExitCode;
  }
}

/* Passes a stop request on to the running doors: SIGTERM first, SIGKILL when asked again. */
static void HostStopDoors(tHostState *pState) {
  int nSignal = pState->nStopsSeen > 1 ? SIGKILL : SIGTERM;
  for (int i = 0; i < pState->Nodes.nCount; ++i) {
    const tHostNode *pNode = &pState->Nodes.aNodes[i];
    if (pNode->bBusy && pNode->nProcess > 0) kill((pid_t)pNode->nProcess, nSignal);
  }
}

/* Whether the host has nothing left to do. */
static int HostFinished(const tHostState *pState) {
  return pState->hListener < 0 && HostNodesBusy(&pState->Nodes) == 0;
}

int HostServe(tHostOptions *pOptions) {
  static tHostState State;
  State.pOptions = pOptions;
  State.nOnceExitCode = 1; /* --once ended before a caller came */
  HostNodesInit(&State.Nodes, pOptions->nNodes);
  HostEnsureStandardStreams();
  if (!HostResolveDoorPath(pOptions)) return 2;
  if (!HostSetUpSignals(&State)) {
    HostSay("bbshost: cannot set up signals: %s", strerror(errno));
    return 2;
  }
  State.hListener = HostListen(pOptions->nPort);
  if (State.hListener < 0) return 2;

  for (;;) {
    HostReapDoors(&State);
    if (nStopRequests > State.nStopsSeen) {
      State.nStopsSeen = nStopRequests;
      if (State.hListener >= 0) HostSay("bbshost: stopping");
      HostCloseListener(&State);
      HostStopDoors(&State);
    }
    if (HostFinished(&State)) break;

    /* The listener first (when it is still open), then the --stdio bridges. */
    static struct pollfd aPoll[1 + 2 * HOST_NODE_MAX];
    int nListen = State.hListener >= 0 ? 1 : 0;
    aPoll[0] = {State.hListener, POLLIN, 0};
    int nBridged = HostStdioPollFds(aPoll + nListen, 2 * HOST_NODE_MAX);
    int nReady = ppoll(aPoll, (nfds_t)(nListen + nBridged), nullptr, &State.WaitMask);
    if (nReady < 0) {
      if (errno == EINTR) continue;
      HostSay("bbshost: ppoll: %s", strerror(errno));
      HostCloseListener(&State);
      HostStopDoors(&State);
      continue;
    }
    if (nReady <= 0) continue;
    HostStdioService(&State.Nodes, aPoll + nListen, nBridged);
    if (nListen && (aPoll[0].revents & POLLIN)) HostAcceptCaller(&State);
  }
  return pOptions->bOnce ? State.nOnceExitCode : 0;
}
