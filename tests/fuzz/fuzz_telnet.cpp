/*
** Fuzzes the telnet receive machine, send escaping and CP437-to-UTF-8 conversion with arbitrary
** bytes.
**
** The first input byte chooses a marker; every later byte equal to it stands for "nothing arrived
** within 20 ms" (ODComTelnetTimeout), every other byte is received. Checked:
**   - the machine agrees with an independent reference decoder written from the rules table;
**   - it never delivers more bytes than it received, and holds a byte back only as the rules say;
**   - escaping grows a text by at most double, every CR leaves as CR LF or CR NUL, every 255 as a
**     pair, and unescaping gives the text back;
**   - receiving an escaped text gives the text with each CR LF collapsed to CR;
**   - the UTF-8 length function agrees with the conversion, whose output decodes to the table.
*/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ODCom.h"

static const int kTimeout = -1;

static void Check(bool bHolds) {
  if (!bHolds) abort();
}

/* Feeds the events to the machine as the transport does, then lets a last CR time out. */
static std::string RunMachine(const std::vector<int> &events) {
  tTelnetReceive state;
  ODComTelnetReset(&state);
  std::string out;
  uint8_t bt = 0;
  for (int e : events) {
    if (e == kTimeout) {
      int nWasAfterCR = state.nState == kTelnetAfterCR;
      int nGot = ODComTelnetTimeout(&state, &bt);
      Check(nGot == nWasAfterCR);
      if (nGot) {
        Check(bt == 13);
        out.push_back((char)bt);
      }
      Check(state.nState != kTelnetAfterCR && !state.bPending);
      continue;
    }
    int nBefore = state.nState;
    if (ODComTelnetFeed(&state, (uint8_t)e, &bt)) out.push_back((char)bt);
    if (state.bPending) {
      /* Only a CR followed by something other than LF or NUL holds a byte back. */
      Check(nBefore == kTelnetAfterCR && e != 10 && e != 0 && state.btPending == (uint8_t)e);
      Check(state.nState == kTelnetData);
      state.bPending = 0;
      if (ODComTelnetFeed(&state, state.btPending, &bt)) out.push_back((char)bt);
      Check(!state.bPending);
    }
    Check(state.nState >= kTelnetData && state.nState <= kTelnetAfterCR);
  }
  if (ODComTelnetTimeout(&state, &bt)) out.push_back((char)bt);
  return out;
}

/*
** The same rules read straight off the table, with look-ahead instead of states. A time-out matters
** only right after a CR; anywhere else nothing happens.
*/
static std::string Reference(const std::vector<int> &events) {
  std::string out;
  size_t i = 0, n = events.size();
  auto nextByte = [&](int *pnByte) {
    while (i < n && events[i] == kTimeout) i++;
    if (i >= n) return false;
    *pnByte = events[i++];
    return true;
  };
  int b;
  while (nextByte(&b)) {
    if (b == 255) {
      int c;
      if (!nextByte(&c)) break;
      if (c == 255) {
        out.push_back((char)255);
      } else if (c >= 251 && c <= 254) {
        int option;
        if (!nextByte(&option)) break;
      } else if (c == 250) {
        int d;
        while (nextByte(&d)) {
          if (d != 255) continue;
          int e;
          if (!nextByte(&e) || e == 240) break;
        }
      }
    } else if (b == 13) {
      out.push_back((char)13);
      if (i < n && (events[i] == kTimeout || events[i] == 10 || events[i] == 0)) i++;
    } else {
      out.push_back((char)b);
    }
  }
  return out;
}

static std::string Escape(const std::string &in) {
  std::vector<uint8_t> out(2 * in.size() + 1);
  size_t nOut = ODComTelnetEscape((const uint8_t *)in.data(), in.size(), out.data());
  Check(nOut >= in.size() && nOut <= 2 * in.size());
  return std::string((const char *)out.data(), nOut);
}

/* Undoes the escaping, checking that every CR and 255 left in its escaped form. */
static std::string Unescape(const std::string &in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i++) {
    uint8_t b = (uint8_t)in[i];
    if (b == 255) {
      Check(i + 1 < in.size() && (uint8_t)in[i + 1] == 255);
      out.push_back((char)255);
      i++;
    } else if (b == 13) {
      Check(i + 1 < in.size() && (in[i + 1] == 10 || in[i + 1] == 0));
      out.push_back((char)13);
      if (in[i + 1] == 0) i++;
    } else {
      out.push_back((char)b);
    }
  }
  return out;
}

static std::string CollapseCRLF(const std::string &in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i++) {
    out.push_back(in[i]);
    if (in[i] == 13 && i + 1 < in.size() && in[i + 1] == 10) i++;
  }
  return out;
}

static void CheckCP437(const std::string &in) {
  int nLen = -1;
  Check(ODComCP437ToUnicodeLen((const uint8_t *)in.data(), (int)in.size(), &nLen) == kODRCSuccess);
  int nOut = (int)in.size();
  uint8_t *p = ODComCP437ToUnicode((const uint8_t *)in.data(), &nOut);
  Check(p != nullptr && nOut == nLen);
  int j = 0;
  for (unsigned char c : in) {
    if (c < 0x80) {
      Check(j < nOut && p[j] == c);
      j++;
      continue;
    }
    unsigned nCode;
    if (j + 1 < nOut && (p[j] & 0xE0) == 0xC0 && (p[j + 1] & 0xC0) == 0x80) {
      nCode = ((p[j] & 0x1Fu) << 6) | (p[j + 1] & 0x3Fu);
      Check(nCode >= 0x80);
      j += 2;
    } else {
      Check(j + 2 < nOut && (p[j] & 0xF0) == 0xE0 && (p[j + 1] & 0xC0) == 0x80 && (p[j + 2] & 0xC0) == 0x80);
      nCode = ((p[j] & 0x0Fu) << 12) | ((p[j + 1] & 0x3Fu) << 6) | (p[j + 2] & 0x3Fu);
      Check(nCode >= 0x800);
      j += 3;
    }
    Check(nCode == cp437_unicode_table[c - 0x80]);
  }
  Check(j == nOut);
  free(p);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  if (nSize == 0 || nSize > 65536) return 0;
  uint8_t btMarker = pbtData[0];
  std::string text((const char *)pbtData + 1, nSize - 1);

  std::vector<int> events;
  size_t nReceived = 0;
  for (unsigned char c : text) {
    events.push_back(c == btMarker ? kTimeout : c);
    if (c != btMarker) nReceived++;
  }
  std::string got = RunMachine(events);
  Check(got.size() <= nReceived);
  Check(got == Reference(events));

  std::string escaped = Escape(text);
  Check(Unescape(escaped) == text);
  std::vector<int> escapedEvents(escaped.begin(), escaped.end());
  for (int &e : escapedEvents) e = (uint8_t)e;
  Check(RunMachine(escapedEvents) == CollapseCRLF(text));

  CheckCP437(text);
  return 0;
}
