/*
** bbshost_stdio_posix.cpp - the --stdio bridge on Linux: a pseudo-terminal per node from openpty,
** copied to and from the caller's socket by the host's one thread. The terminal's host side is
** non-blocking; the caller's socket is written whole (a local test host can afford to wait).
*/
#include "bbshost_stdio.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct tHostStdioNode {
  int hMaster = -1; /* the host's side of the door's terminal; -1 when the node has none */
  int hSocket = -1;
  int bCallerGone = 0;
  int bTerminalDone = 0;
  tHostTelnetIn Telnet = {0};
};

static tHostStdioNode aStdioNodes[HOST_NODE_MAX];

/* Which node and which side each entry that HostStdioPollFds added belongs to. */
struct tHostStdioPollEntry {
  int nNode;
  int bTerminal;
};
static tHostStdioPollEntry aPollEntries[2 * HOST_NODE_MAX];

static tHostStdioNode *StdioNode(int nNode) {
  return nNode >= 1 && nNode <= HOST_NODE_MAX ? &aStdioNodes[nNode - 1] : nullptr;
}

static void Say(const char *pszFormat, int nNode) {
  printf(pszFormat, nNode);
  fputc('\n', stdout);
  fflush(stdout);
}

int HostStdioOpen(int nNode, int hSocket, char *pszError, size_t nErrorSize) {
  tHostStdioNode *pNode = StdioNode(nNode);
  if (pNode == nullptr) return -1;
  int hMaster = -1, hTerminal = -1;
  struct winsize Size;
  memset(&Size, 0, sizeof Size);
  Size.ws_row = 25;
  Size.ws_col = 80;
  if (openpty(&hMaster, &hTerminal, nullptr, nullptr, &Size) != 0) {
    snprintf(pszError, nErrorSize, "openpty: %s", strerror(errno));
    return -1;
  }
  fcntl(hMaster, F_SETFD, FD_CLOEXEC);
  fcntl(hTerminal, F_SETFD, FD_CLOEXEC);
  fcntl(hMaster, F_SETFL, fcntl(hMaster, F_GETFL) | O_NONBLOCK);
  *pNode = tHostStdioNode();
  pNode->hMaster = hMaster;
  pNode->hSocket = hSocket;
  return hTerminal;
}

static void CloseTerminal(tHostStdioNode *pNode) {
  if (pNode->hMaster >= 0) close(pNode->hMaster);
  pNode->hMaster = -1;
}

void HostStdioDoorStarted(int nNode, int hTerminal, int bStarted) {
  if (hTerminal >= 0) close(hTerminal);
  tHostStdioNode *pNode = StdioNode(nNode);
  if (pNode != nullptr && !bStarted) {
    CloseTerminal(pNode);
    *pNode = tHostStdioNode();
  }
}

int HostStdioPollFds(struct pollfd *aPoll, int nRoom) {
  int nCount = 0;
  for (int nNode = 1; nNode <= HOST_NODE_MAX; ++nNode) {
    const tHostStdioNode *pNode = StdioNode(nNode);
    if (pNode->hMaster < 0) continue;
    if (!pNode->bCallerGone && nCount < nRoom) {
      aPoll[nCount] = {pNode->hSocket, POLLIN, 0};
      aPollEntries[nCount++] = {nNode, 0};
    }
    if (!pNode->bTerminalDone && nCount < nRoom) {
      aPoll[nCount] = {pNode->hMaster, POLLIN, 0};
      aPollEntries[nCount++] = {nNode, 1};
    }
  }
  return nCount;
}

/* Sends every byte to the caller; a caller who went away takes nothing more. */
static void SendToCaller(tHostStdioNode *pNode, const uint8_t *pbtData, size_t nLength) {
  while (nLength > 0 && !pNode->bCallerGone) {
    ssize_t nSent = send(pNode->hSocket, pbtData, nLength, MSG_NOSIGNAL);
    if (nSent < 0 && errno == EINTR) continue;
    if (nSent <= 0) return;
    pbtData += nSent;
    nLength -= (size_t)nSent;
  }
}

/* Writes to the door's terminal, waiting up to a second while it is full; the rest is dropped. */
static void WriteToDoor(tHostStdioNode *pNode, const uint8_t *pbtData, size_t nLength) {
  while (nLength > 0) {
    ssize_t nWritten = write(pNode->hMaster, pbtData, nLength);
    if (nWritten > 0) {
      pbtData += nWritten;
      nLength -= (size_t)nWritten;
      continue;
    }
    if (nWritten < 0 && errno == EINTR) continue;
    struct pollfd Poll = {pNode->hMaster, POLLOUT, 0};
    if (nWritten < 0 && errno == EAGAIN && poll(&Poll, 1, 1000) > 0) continue;
    return;
  }
}

/* Moves what the door wrote to the caller. 0 once the terminal has nothing more to give. */
static int ForwardDoorOutput(tHostStdioNode *pNode) {
  uint8_t abtIn[4096], abtOut[2 * sizeof abtIn];
  ssize_t nRead = read(pNode->hMaster, abtIn, sizeof abtIn);
  if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) return 1;
  if (nRead <= 0) return 0; /* EIO: every holder of the door's side has closed it */
  SendToCaller(pNode, abtOut, HostTelnetEscape(abtIn, (size_t)nRead, abtOut));
  return 1;
}

/* The caller hung up, as a host sees it: the door's terminal is closed and the door told. */
static void CallerHungUp(const tHostNodes *pNodes, int nNode, tHostStdioNode *pNode) {
  pNode->bCallerGone = 1;
  pNode->bTerminalDone = 1;
  CloseTerminal(pNode);
  int64_t nProcess = pNodes->aNodes[nNode - 1].nProcess;
  if (nProcess > 0) kill((pid_t)nProcess, SIGHUP);
  Say("node %d: caller hung up, terminal closed and SIGHUP sent", nNode);
}

static void ForwardCallerInput(const tHostNodes *pNodes, int nNode, tHostStdioNode *pNode) {
  uint8_t abtIn[512], abtOut[sizeof abtIn];
  ssize_t nRead = recv(pNode->hSocket, abtIn, sizeof abtIn, MSG_DONTWAIT);
  if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (nRead <= 0) {
    CallerHungUp(pNodes, nNode, pNode);
    return;
  }
  WriteToDoor(pNode, abtOut, HostTelnetFilter(&pNode->Telnet, abtIn, (size_t)nRead, abtOut));
}

void HostStdioService(const tHostNodes *pNodes, const struct pollfd *aPoll, int nCount) {
  for (int i = 0; i < nCount; ++i) {
    if (aPoll[i].revents == 0) continue;
    int nNode = aPollEntries[i].nNode;
    tHostStdioNode *pNode = StdioNode(nNode);
    if (pNode->hMaster < 0) continue;
    if (aPollEntries[i].bTerminal) {
      if (!ForwardDoorOutput(pNode)) pNode->bTerminalDone = 1;
    } else {
      ForwardCallerInput(pNodes, nNode, pNode);
    }
  }
}

void HostStdioDoorEnded(int nNode) {
  tHostStdioNode *pNode = StdioNode(nNode);
  if (pNode == nullptr || pNode->hMaster < 0) {
    if (pNode != nullptr) *pNode = tHostStdioNode();
    return;
  }
  while (!pNode->bTerminalDone && ForwardDoorOutput(pNode)) {
    struct pollfd Poll = {pNode->hMaster, POLLIN, 0};
    if (poll(&Poll, 1, 0) <= 0) break;
  }
  CloseTerminal(pNode);
  *pNode = tHostStdioNode();
}
