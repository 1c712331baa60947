/*
** ODComStdioPlat.h - what the OS halves (ODComStdio_posix.cpp, ODComStdio_win32.cpp) offer the
** standard input/output transport. Results use the wait and I/O outcomes of ODComPlat.h.
*/
#ifndef ODCOMSTDIOPLAT_H
#define ODCOMSTDIOPLAT_H

#include <cstddef>
#include <cstdint>

#include "ODComPlat.h"

/*
** Takes standard input and output as the caller's line: both must be open; a terminal on standard
** input goes to raw mode, and a host's hang-up signal is noted instead of ending the process.
** 1 on success.
*/
int ODComPlatStdioOpen(void);
/* Puts the terminal and the signal handling back; the streams stay the host's. */
void ODComPlatStdioClose(void);
/* The door's own hang-up: the terminal is put back and both streams are let go. */
void ODComPlatStdioDrop(void);
/* 1 once the host sent its hang-up (or termination) signal. */
int ODComPlatStdioHangUpSignalled(void);
/*
** Waits until standard input is readable (bWrite 0) or standard output writable (bWrite 1).
** nMicroseconds < 0 waits without limit, 0 only looks. A hang-up or error condition counts as
** ready, so the next read or write reports it.
*/
int ODComPlatStdioWait(int bWrite, int64_t nMicroseconds);
/* Reads at most one byte after a readable wait, never blocking: kComIOClosed at end of input. */
int ODComPlatStdioRead(uint8_t *pbtByte);
/* Writes up to nSize bytes after a writable wait, never blocking and never raising SIGPIPE. */
int ODComPlatStdioWrite(const uint8_t *pbtBuffer, size_t nSize, size_t *pnWritten);
/* Bytes waiting on standard input. 1 on success. */
int ODComPlatStdioInbound(int *pnWaiting);
/* Why the platform cannot take standard input and output as the line; null when it can. */
const char *ODComPlatStdioUnavailable(void);

#endif
