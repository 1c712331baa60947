/*
** bbshost_bridge.cpp - the telnet side of the --stdio bridge: a standard input/output host speaks
** telnet with the caller itself, so the door's terminal gets plain bytes and the caller gets the
** door's bytes with 255 escaped.
*/
#include "bbshost.h"

enum { kTelnetData = 0, kTelnetCommand, kTelnetOption, kTelnetSub, kTelnetSubIac, kTelnetAfterCR };

static const uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

size_t HostTelnetFilter(tHostTelnetIn *pState, const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut) {
  size_t nOut = 0;
  for (size_t i = 0; i < nLength; ++i) {
    uint8_t bt = pbtIn[i];
    switch (pState->nState) {
    case kTelnetAfterCR:
      pState->nState = kTelnetData;
      if (bt == '\n' || bt == 0) break;
      [[fallthrough]];
    case kTelnetData:
      if (bt == kIac) {
        pState->nState = kTelnetCommand;
      } else {
        pbtOut[nOut++] = bt;
        if (bt == '\r') pState->nState = kTelnetAfterCR;
      }
      break;
    case kTelnetCommand:
      if (bt == kIac) {
        pbtOut[nOut++] = bt;
        pState->nState = kTelnetData;
      } else if (bt >= kWill && bt <= kDont) {
        pState->nState = kTelnetOption;
      } else {
        pState->nState = bt == kSb ? kTelnetSub : kTelnetData;
      }
      break;
    case kTelnetOption: pState->nState = kTelnetData; break;
    case kTelnetSub:
      if (bt == kIac) pState->nState = kTelnetSubIac;
      break;
    case kTelnetSubIac: pState->nState = bt == kSe ? kTelnetData : kTelnetSub; break;
    }
  }
  return nOut;
}

size_t HostTelnetEscape(const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut) {
  size_t nOut = 0;
  for (size_t i = 0; i < nLength; ++i) {
    pbtOut[nOut++] = pbtIn[i];
    if (pbtIn[i] == kIac) pbtOut[nOut++] = kIac;
  }
  return nOut;
}
