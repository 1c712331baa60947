/*
** ODComSerial_posix.cpp - the serial transport's calls on Linux: /dev/ttyS<n> through termios.
*/
#include "ODComSerialPlat.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

struct tSpeedEntry {
  uint32_t nSpeed;
  speed_t Code;
};

static const tSpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

/* The termios code of a speed; 0 when termios has none for it. */
static int LookUpSpeed(uint32_t nSpeed, speed_t *pCode) {
  for (const tSpeedEntry &Entry : kSpeeds) {
    if (Entry.nSpeed == nSpeed) {
      *pCode = Entry.Code;
      return 1;
    }
  }
  return 0;
}

/* Sets or clears modem lines (TIOCM_* bits). 1 on success. */
static int SetModemLines(int nFd, int nLines, int bOn) {
  return ioctl(nFd, bOn ? TIOCMBIS : TIOCMBIC, &nLines) == 0;
}

/*
** Raw mode with the asked speed, handshaking and word format. CLOCAL keeps the driver from acting
** on carrier itself: the kernel of the kit watches it and decides what a lost caller means.
*/
static int ApplySettings(int nFd, const tODComSerialSettings *pSettings) {
  struct termios Term;
  if (tcgetattr(nFd, &Term) != 0) return 0;
  cfmakeraw(&Term);
  Term.c_cflag |= CREAD | CLOCAL;
  Term.c_cc[VMIN] = 0;
  Term.c_cc[VTIME] = 0;

  if (pSettings->nSpeed != 0) {
    speed_t Code;
    if (!LookUpSpeed(pSettings->nSpeed, &Code)) return 0;
    if (cfsetispeed(&Term, Code) != 0 || cfsetospeed(&Term, Code) != 0) return 0;
  }

  int bRaiseRTS = 0;
  if (pSettings->btFlowControl != 128) {
    if (pSettings->btFlowControl & 2) {
      Term.c_cflag |= CRTSCTS;
    } else {
      Term.c_cflag &= ~(tcflag_t)CRTSCTS;
      bRaiseRTS = 1;
    }
  }

  static const tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};
  Term.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  Term.c_cflag |= kDataBits[pSettings->btWordFormat & 3];
  if (pSettings->btWordFormat & 4) Term.c_cflag |= CSTOPB;
  switch (pSettings->btWordFormat & 0x18) {
    case 0x08: Term.c_cflag |= PARENB | PARODD; break;
    case 0x10: Term.c_cflag |= PARENB | PARODD | CMSPAR; break; /* mark */
    case 0x18: Term.c_cflag |= PARENB; break;
    default: break;
  }

  if (tcsetattr(nFd, TCSANOW, &Term) != 0) return 0;
  if (bRaiseRTS && !SetModemLines(nFd, TIOCM_RTS, 1)) return 0;
  return SetModemLines(nFd, TIOCM_DTR, 1);
}

/*
** Opened without waiting for carrier (O_NONBLOCK), then made blocking again: the read mode decides
** how reads wait, and sends are meant to block.
*/
int ODComPlatSerialOpen(unsigned nPort, const tODComSerialSettings *pSettings, uintptr_t *phSerial) {
  char szPath[32];
  snprintf(szPath, sizeof szPath, "/dev/ttyS%u", nPort);
  int nFd = open(szPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (nFd < 0) return 0;

  int nFlags = fcntl(nFd, F_GETFL);
  int bOk = ioctl(nFd, TIOCEXCL) == 0 && nFlags >= 0 && fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) == 0 &&
            ApplySettings(nFd, pSettings);
  if (!bOk) {
    close(nFd);
    return 0;
  }
  *phSerial = (uintptr_t)nFd;
  return 1;
}

void ODComPlatSerialClose(uintptr_t hSerial) { close((int)hSerial); }

int ODComPlatSerialCarrier(uintptr_t hSerial, int *pbCarrier) {
  int nLines = 0;
  if (ioctl((int)hSerial, TIOCMGET, &nLines) != 0) return 0;
  *pbCarrier = (nLines & TIOCM_CAR) != 0;
  return 1;
}

int ODComPlatSerialSetDTR(uintptr_t hSerial, int bHigh) {
  return SetModemLines((int)hSerial, TIOCM_DTR, bHigh);
}

/* Nothing to switch: poll does the waiting in ODComPlatSerialRead, whatever VMIN a line has. */
int ODComPlatSerialSetReadMode(uintptr_t hSerial, int bBlock) {
  (void)hSerial;
  (void)bBlock;
  return 1;
}

/*
** Waits with poll, so a handed-over line that is non-blocking or not in raw mode behaves the same:
** a read that must not wait never does, and one that must wait waits there.
*/
int ODComPlatSerialRead(uintptr_t hSerial, int bWait, uint8_t *pbtByte, int *pnRead) {
  *pnRead = 0;
  struct pollfd Poll;
  Poll.fd = (int)hSerial;
  Poll.events = POLLIN;
  Poll.revents = 0;
  int nReady = poll(&Poll, 1, bWait ? -1 : 0);
  if (nReady < 0) return errno == EINTR ? kComIOInterrupted : kComIOFailed;
  if (nReady == 0) return kComIODone;
  if (Poll.revents & POLLNVAL) return kComIOFailed;

  ssize_t nResult = read((int)hSerial, pbtByte, 1);
  if (nResult < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kComIODone;
    if (errno == EINTR) return kComIOInterrupted;
    return errno == EIO ? kComIOClosed : kComIOFailed;
  }
  if (nResult == 0) return (Poll.revents & POLLHUP) ? kComIOClosed : kComIODone;
  *pnRead = 1;
  return kComIODone;
}

/* One write call; a handed-over non-blocking line may take fewer bytes, which fails the send. */
int ODComPlatSerialWrite(uintptr_t hSerial, const uint8_t *pbtBuffer, size_t nSize) {
  ssize_t nResult;
  do {
    nResult = write((int)hSerial, pbtBuffer, nSize);
  } while (nResult < 0 && errno == EINTR);
  return nResult >= 0 && (size_t)nResult == nSize;
}

int ODComPlatSerialOutbound(uintptr_t hSerial, int *pnWaiting) {
  int nWaiting = 0;
  if (ioctl((int)hSerial, TIOCOUTQ, &nWaiting) != 0) return 0;
  *pnWaiting = nWaiting;
  return 1;
}

int ODComPlatSerialInbound(uintptr_t hSerial, int *pnWaiting) {
  int nWaiting = 0;
  if (ioctl((int)hSerial, FIONREAD, &nWaiting) != 0) return 0;
  *pnWaiting = nWaiting;
  return 1;
}

int ODComPlatSerialClearInbound(uintptr_t hSerial) { return tcflush((int)hSerial, TCIFLUSH) == 0; }

int ODComPlatSerialClearOutbound(uintptr_t hSerial) { return tcflush((int)hSerial, TCOFLUSH) == 0; }
