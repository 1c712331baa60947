/*
** The pure telnet machine: the receive rules (IAC commands and options, SB/SE, CR LF / CR NUL and
** the lone CR after the wait) and the send escaping, without any line.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ODComTelnet.h"
#include "com_bytes.h"

namespace {

// Negative, so it cannot be mistaken for one of the byte values 0 to 255.
const int kTimeout = -1; /* in an input list: nothing arrives within 20 ms */

/* Runs events through the machine as the transport does: a held-back byte is fed first. */
std::string TelnetRun(const std::vector<int> &events) {
  tTelnetReceive state;
  ODComTelnetReset(&state);
  std::string out;
  for (int e : events) {
    uint8_t bt;
    if (e == kTimeout) {
      if (ODComTelnetTimeout(&state, &bt)) out.push_back((char)bt);
      continue;
    }
    if (ODComTelnetFeed(&state, (uint8_t)e, &bt)) out.push_back((char)bt);
    // A feed hands out at most one byte, but a CR followed by q yields two: the feed of q returns
    // 13 and leaves q pending. The flag is cleared before q is fed again, because that feed may
    // set it anew.
    while (state.bPending) {
      state.bPending = 0;
      if (ODComTelnetFeed(&state, state.btPending, &bt)) out.push_back((char)bt);
    }
  }
  return out;
}

// Both lists hold ints so that the input can mix bytes with kTimeout and 255 needs no cast.
struct TelnetCase {
  const char *pszName;
  std::vector<int> in;
  std::vector<int> out;
};

// Inside SB only the pair 255, 240 ends the skipping; 255, 255 and 255, 1 do not, and the bytes
// around them are dropped as well.
const TelnetCase kTelnetCases[] = {
    {"plain text passes", {'a', 'b', 'c'}, {'a', 'b', 'c'}},
    {"IAC DO 1 delivers nothing", {255, 253, 1}, {}},
    {"IAC WILL, WONT, DONT drop their option", {255, 251, 3, 255, 252, 1, 255, 254, 24, 'a'}, {'a'}},
    {"IAC IAC is one 255", {255, 255}, {255}},
    {"other commands are dropped", {255, 241, 'x', 255, 246}, {'x'}},
    {"CR LF is one 13", {13, 10}, {13}},
    {"CR NUL is one 13", {13, 0}, {13}},
    {"CR then x is 13 then x", {13, 'x'}, {13, 'x'}},
    {"CR CR LF is two 13s", {13, 13, 10}, {13, 13}},
    {"CR then IAC IAC", {13, 255, 255}, {13, 255}},
    {"CR then IAC DO 1", {13, 255, 253, 1, 'k'}, {13, 'k'}},
    {"CR alone is 13 after the wait", {13, kTimeout}, {13}},
    {"LF after the wait is data", {13, kTimeout, 10}, {13, 10}},
    {"a wait outside CR changes nothing", {'a', kTimeout, 'b'}, {'a', 'b'}},
    {"CR undecided at the end delivers nothing yet", {'a', 13}, {'a'}},
    {"SB ... IAC SE is skipped", {255, 250, 24, 0, 'V', 'T', 255, 240, 'o', 'k'}, {'o', 'k'}},
    {"SB keeps going past IAC other", {255, 250, 1, 255, 255, 2, 255, 1, 3, 255, 240, 'b'}, {'b'}},
    {"SE outside SB is just dropped", {255, 240, 'c'}, {'c'}},
};

// TelnetRun resets the machine for each case, so one that ends with an undecided CR does not
// affect the next.
TEST(ComTelnetMachine, ReceiveRules) {
  for (const TelnetCase &c : kTelnetCases) {
    std::string expected;
    for (int v : c.out) expected.push_back((char)(uint8_t)v);
    EXPECT_EQ(Show(TelnetRun(c.in)), Show(expected)) << c.pszName;
  }
}

TEST(ComTelnetMachine, PendingOnlyAfterCR) {
  tTelnetReceive state;
  ODComTelnetReset(&state);
  uint8_t bt = 0;
  // The CR is held and not delivered, as its meaning depends on the next byte.
  EXPECT_EQ(ODComTelnetFeed(&state, 13, &bt), 0);
  EXPECT_EQ(state.nState, kTelnetAfterCR);
  EXPECT_EQ(ODComTelnetFeed(&state, 'q', &bt), 1);
  EXPECT_EQ(bt, 13);
  EXPECT_EQ(state.bPending, 1);
  EXPECT_EQ(state.btPending, 'q');
  // The state is back to plain data although q has not been fed yet; feeding it is the caller's
  // task.
  EXPECT_EQ(state.nState, kTelnetData);
  // No CR is held any more, so the timeout delivers nothing; it does not release the pending q
  // either.
  EXPECT_EQ(ODComTelnetTimeout(&state, &bt), 0);
}

TEST(ComTelnetMachine, SendEscaping) {
  for (const EscapeCase &c : kEscapeCases) {
    // At worst every byte doubles, so 5 bytes need room for 10. The extra one keeps the buffer
    // from being empty when the input is.
    std::vector<uint8_t> out(2 * c.in.size() + 1);
    size_t n = ODComTelnetEscape((const uint8_t *)c.in.data(), c.in.size(), out.data());
    EXPECT_EQ(Show(std::string((const char *)out.data(), n)), Show(c.out)) << c.pszName;
  }
}

} // namespace
