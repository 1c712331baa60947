/*
** ODComStdio_win32.cpp - the Windows door is a GUI program whose standard handles a BBS does not
** wire to the caller (Windows hosts hand over a socket or DOOR32.DLL), so standard input/output
** is refused here with a reason session start shows the SysOp.
*/
#include "ODComStdioPlat.h"

int ODComPlatStdioOpen(void) { return 0; }

void ODComPlatStdioClose(void) {}

void ODComPlatStdioDrop(void) {}

int ODComPlatStdioHangUpSignalled(void) { return 0; }

int ODComPlatStdioWait(int bWrite, int64_t nMicroseconds) {
  (void)bWrite;
  (void)nMicroseconds;
  return kComWaitFailed;
}

int ODComPlatStdioRead(uint8_t *pbtByte) {
  (void)pbtByte;
  return kComIOFailed;
}

int ODComPlatStdioWrite(const uint8_t *pbtBuffer, size_t nSize, size_t *pnWritten) {
  (void)pbtBuffer;
  (void)nSize;
  *pnWritten = 0;
  return kComIOFailed;
}

int ODComPlatStdioInbound(int *pnWaiting) {
  (void)pnWaiting;
  return 0;
}

const char *ODComPlatStdioUnavailable(void) {
  return "-STDIO is not available in the Windows build: use -SOCKET, DOOR32.SYS or DOOR32.DLL.";
}
