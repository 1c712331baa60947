/*
** ODComStdio.h - the standard input/output transport (method 6): the caller is on the door's own
** standard input and output, a pipe or a pseudo-terminal the host runs the door on. The host has
** done any telnet work, so bytes pass as they are; there is nothing to adopt or open by number.
*/
#ifndef ODCOMSTDIO_H
#define ODCOMSTDIO_H

#include <cstdint>

/* The transport's part of the connection handle. */
struct tODComStdio {
  int bLive;    /* the door still holds the line (0 after its own hang-up) */
  int bPending; /* a byte read ahead while looking for the end of input */
  uint8_t btPending;
};

/* Why standard input and output cannot be the caller's line on this platform; null when they can. */
const char *ODComStdioUnavailable(void);

#endif
