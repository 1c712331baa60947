/*
** ODComStdio_posix.cpp - standard input and output as the caller's line on Linux. The streams are
** the host's (a pipe or the pseudo-terminal it runs the door on) and may share their open file with
** a shell, so they are never left non-blocking: each write switches O_NONBLOCK on only for itself.
** SIGPIPE is held back around a write and a pending one taken away, so a reader that went away is
** a failed write, not the end of the process.
*/
#include "ODComSocketPlat.h" /* ODComPlatWait: a poll that works on any descriptor */
#include "ODComStdioPlat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "ODTerm.h"

int ODComPlatStdioOpen(void) {
  if (fcntl(STDIN_FILENO, F_GETFL) == -1 || fcntl(STDOUT_FILENO, F_GETFL) == -1) return 0;
  ODTermSetExitText(""); /* standard output is the caller's, not a SysOp's screen */
  return ODTermRawStart(kODTermSignalHangsUp) != kODTermFailed;
}

void ODComPlatStdioClose(void) { ODTermRestore(); }

/* The descriptors stay taken (by /dev/null), so nothing opened later lands on 0 or 1. */
void ODComPlatStdioDrop(void) {
  ODTermRestore();
  int hNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (hNull < 0) return;
  dup2(hNull, STDIN_FILENO);
  dup2(hNull, STDOUT_FILENO);
  close(hNull);
}

int ODComPlatStdioHangUpSignalled(void) { return ODTermHangUpSignalled(); }

/* The socket's wait is a plain poll on a descriptor here, which is just as right for a stream. */
int ODComPlatStdioWait(int bWrite, int64_t nMicroseconds) {
  return ODComPlatWait(bWrite ? STDOUT_FILENO : STDIN_FILENO, bWrite, nMicroseconds);
}

/* Sorts an errno from read or write into the layer's outcomes. A pseudo-terminal whose other side
** closed answers EIO. */
static int ClassifyError(int nError) {
  if (nError == EAGAIN || nError == EWOULDBLOCK) return kComIOWouldBlock;
  if (nError == EINTR) return kComIOInterrupted;
  if (nError == EPIPE || nError == EIO || nError == ECONNRESET) return kComIOClosed;
  return kComIOFailed;
}

int ODComPlatStdioRead(uint8_t *pbtByte) {
  ssize_t nResult = read(STDIN_FILENO, pbtByte, 1);
  if (nResult < 0) return ClassifyError(errno);
  return nResult == 0 ? kComIOClosed : kComIODone;
}

/* Takes away a SIGPIPE the write raised while it was held back. */
static void DiscardPendingSigPipe(void) {
  sigset_t Pending;
  sigemptyset(&Pending);
  if (sigpending(&Pending) != 0 || !sigismember(&Pending, SIGPIPE)) return;
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, SIGPIPE);
  struct timespec Now = {0, 0};
  while (sigtimedwait(&Only, nullptr, &Now) < 0 && errno == EINTR) {}
}

int ODComPlatStdioWrite(const uint8_t *pbtBuffer, size_t nSize, size_t *pnWritten) {
  *pnWritten = 0;
  sigset_t Block, Old;
  sigemptyset(&Block);
  sigaddset(&Block, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &Block, &Old);
  int nFlags = fcntl(STDOUT_FILENO, F_GETFL);
  int bSwitched =
      nFlags != -1 && !(nFlags & O_NONBLOCK) && fcntl(STDOUT_FILENO, F_SETFL, nFlags | O_NONBLOCK) == 0;
  ssize_t nResult = write(STDOUT_FILENO, pbtBuffer, nSize);
  int nError = errno;
  if (bSwitched) fcntl(STDOUT_FILENO, F_SETFL, nFlags);
  if (nResult < 0 && nError == EPIPE) DiscardPendingSigPipe();
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  if (nResult < 0) return ClassifyError(nError);
  if (nResult == 0) return kComIOFailed;
  *pnWritten = (size_t)nResult;
  return kComIODone;
}

int ODComPlatStdioInbound(int *pnWaiting) {
  int nWaiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &nWaiting) != 0) return 0;
  *pnWaiting = nWaiting;
  return 1;
}

const char *ODComPlatStdioUnavailable(void) { return nullptr; }
