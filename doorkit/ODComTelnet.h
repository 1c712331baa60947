/*
** ODComTelnet.h - the telnet filter between the socket transport and the rest of the connection
** layer: the receive rules as a pure state machine (so they can be tested and fuzzed without a
** socket) and the send escaping. The layer never negotiates options of its own and answers none.
*/
#ifndef ODCOMTELNET_H
#define ODCOMTELNET_H

#include <cstddef>
#include <cstdint>

/* Telnet command bytes, and the line-end bytes the filter treats specially. */
enum : uint8_t {
  kTelnetIAC = 255,  /* interpret as command; doubled, a data byte 255 */
  kTelnetDONT = 254,
  kTelnetDO = 253,
  kTelnetWONT = 252,
  kTelnetWILL = 251,
  kTelnetSB = 250,   /* subnegotiation begins */
  kTelnetSE = 240,   /* subnegotiation ends */
  kTelnetCR = 13,
  kTelnetLF = 10,
  kTelnetNUL = 0
};

/* How long a carriage return waits for the byte that decides it. */
static const int64_t kTelnetCRWaitMicroseconds = 20000;

/*
** ODComTelnetFeed gives 1 and a data byte when one results; a byte that must be seen again (after
** a carriage return) is left in the pending fields. ODComTelnetTimeout is what happens when nothing
** follows a carriage return within 20 ms.
*/
enum {
  kTelnetData = 0,
  kTelnetCommand,
  kTelnetOption,
  kTelnetSubnegotiation,
  kTelnetSubnegotiationIAC,
  kTelnetAfterCR
};
struct tTelnetReceive {
  int nState;
  int bPending;
  uint8_t btPending;
};
void ODComTelnetReset(tTelnetReceive *pState);
int ODComTelnetFeed(tTelnetReceive *pState, uint8_t btIn, uint8_t *pbtOut);
int ODComTelnetTimeout(tTelnetReceive *pState, uint8_t *pbtOut);
/* 1 while the machine holds a byte back or waits to decide a carriage return: input is ready. */
int ODComTelnetHolding(const tTelnetReceive *pState);

/* Telnet send escaping; the output buffer must hold 2 * nLength bytes. Returns the new length. */
size_t ODComTelnetEscape(const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut);

#endif
