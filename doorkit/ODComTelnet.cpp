/*
** ODComTelnet.cpp - the telnet filter: the receive state machine and the send escaping. A client's
** CR LF and CR NUL both reach the kernel as one CR; IAC IAC is a data byte 255; commands, option
** requests and subnegotiations are dropped.
*/
#include "ODComTelnet.h"

void ODComTelnetReset(tTelnetReceive *pState) {
  pState->nState = kTelnetData;
  pState->bPending = 0;
  pState->btPending = 0;
}

/* The byte after IAC: a doubled IAC is data, an option request or SB opens more to drop. */
static int FeedCommand(tTelnetReceive *pState, uint8_t btIn, uint8_t *pbtOut) {
  if (btIn == kTelnetIAC) {
    pState->nState = kTelnetData;
    *pbtOut = kTelnetIAC;
    return 1;
  }
  if (btIn >= kTelnetWILL && btIn <= kTelnetDONT) {
    pState->nState = kTelnetOption;
  } else if (btIn == kTelnetSB) {
    pState->nState = kTelnetSubnegotiation;
  } else {
    pState->nState = kTelnetData;
  }
  return 0;
}

/* The byte after a CR: it is delivered as CR; LF and NUL are swallowed, anything else kept. */
static int FeedAfterCR(tTelnetReceive *pState, uint8_t btIn, uint8_t *pbtOut) {
  pState->nState = kTelnetData;
  if (btIn != kTelnetLF && btIn != kTelnetNUL) {
    pState->bPending = 1;
    pState->btPending = btIn;
  }
  *pbtOut = kTelnetCR;
  return 1;
}

/* A byte in the data state. */
static int FeedData(tTelnetReceive *pState, uint8_t btIn, uint8_t *pbtOut) {
  if (btIn == kTelnetIAC) {
    pState->nState = kTelnetCommand;
    return 0;
  }
  if (btIn == kTelnetCR) {
    pState->nState = kTelnetAfterCR;
    return 0;
  }
  pState->nState = kTelnetData;
  *pbtOut = btIn;
  return 1;
}

/*
** One received byte through the telnet rules. 1 with a data byte in *pbtOut. After a carriage
** return any byte but LF or NUL is kept pending; the caller feeds it again before any new byte.
*/
int ODComTelnetFeed(tTelnetReceive *pState, uint8_t btIn, uint8_t *pbtOut) {
  switch (pState->nState) {
    case kTelnetCommand:
      return FeedCommand(pState, btIn, pbtOut);

    case kTelnetOption:
      pState->nState = kTelnetData;
      return 0;

    case kTelnetSubnegotiation:
      if (btIn == kTelnetIAC) pState->nState = kTelnetSubnegotiationIAC;
      return 0;

    case kTelnetSubnegotiationIAC:
      pState->nState = btIn == kTelnetSE ? kTelnetData : kTelnetSubnegotiation;
      return 0;

    case kTelnetAfterCR:
      return FeedAfterCR(pState, btIn, pbtOut);

    default:
      return FeedData(pState, btIn, pbtOut);
  }
}

/* Nothing came within 20 ms of a carriage return: it stands alone. 1 with CR, else 0. */
int ODComTelnetTimeout(tTelnetReceive *pState, uint8_t *pbtOut) {
  if (pState->nState != kTelnetAfterCR) return 0;
  pState->nState = kTelnetData;
  *pbtOut = kTelnetCR;
  return 1;
}

int ODComTelnetHolding(const tTelnetReceive *pState) {
  return pState->bPending || pState->nState == kTelnetAfterCR;
}

/*
** Escapes a text for telnet: IAC doubled; CR LF kept; any other CR, also one ending the text,
** followed by NUL. pbtOut holds 2 * nLength bytes. Returns the escaped length.
*/
size_t ODComTelnetEscape(const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut) {
  size_t nOut = 0;
  for (size_t i = 0; i < nLength; i++) {
    uint8_t btChar = pbtIn[i];
    pbtOut[nOut++] = btChar;
    if (btChar == kTelnetIAC) {
      pbtOut[nOut++] = kTelnetIAC;
    } else if (btChar == kTelnetCR && !(i + 1 < nLength && pbtIn[i + 1] == kTelnetLF)) {
      pbtOut[nOut++] = kTelnetNUL;
    }
  }
  return nOut;
}
