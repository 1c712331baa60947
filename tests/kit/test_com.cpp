/*
** The connection layer on a real loopback TCP pair: the telnet receive rules and send escaping,
** CP437-to-UTF-8 output, TCP_NODELAY kept for the session and put back, carrier and hang-up, the
** one-second send rule, the serial-only calls on a socket and the input wait. No kit session: the
** handle is driven directly, the test plays the caller on the other end.
**
** Timings are checked with loose bounds only; the same tests run natively and under Wine.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ODCom.h"
#include "doorkit.h"
#include "testnet.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point tStart) {
  return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tStart).count();
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back((char)(uint8_t)v);
  return s;
}

/* Shows bytes as numbers, so a failed comparison is readable. */
std::string Show(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += std::to_string(c);
  }
  return "[" + out + "]";
}

/* ----------------------------------------------------------------------------------------------
** The pure telnet machine.
*/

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
    while (state.bPending) {
      state.bPending = 0;
      if (ODComTelnetFeed(&state, state.btPending, &bt)) out.push_back((char)bt);
    }
  }
  return out;
}

struct TelnetCase {
  const char *pszName;
  std::vector<int> in;
  std::vector<int> out;
};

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
  EXPECT_EQ(ODComTelnetFeed(&state, 13, &bt), 0);
  EXPECT_EQ(state.nState, kTelnetAfterCR);
  EXPECT_EQ(ODComTelnetFeed(&state, 'q', &bt), 1);
  EXPECT_EQ(bt, 13);
  EXPECT_EQ(state.bPending, 1);
  EXPECT_EQ(state.btPending, 'q');
  EXPECT_EQ(state.nState, kTelnetData);
  EXPECT_EQ(ODComTelnetTimeout(&state, &bt), 0);
}

struct EscapeCase {
  const char *pszName;
  std::string in;
  std::string out;
};

const EscapeCase kEscapeCases[] = {
    {"A CR B", Bytes({'A', 13, 'B'}), Bytes({'A', 13, 0, 'B'})},
    {"A CR LF", Bytes({'A', 13, 10}), Bytes({'A', 13, 10})},
    {"255", Bytes({255}), Bytes({255, 255})},
    {"trailing CR", Bytes({'A', 13}), Bytes({'A', 13, 0})},
    {"CR CR LF", Bytes({13, 13, 10}), Bytes({13, 0, 13, 10})},
    {"LF alone", Bytes({10, 'x'}), Bytes({10, 'x'})},
    {"255 255 CR", Bytes({255, 255, 13}), Bytes({255, 255, 255, 255, 13, 0})},
    {"empty", "", ""},
};

TEST(ComTelnetMachine, SendEscaping) {
  for (const EscapeCase &c : kEscapeCases) {
    std::vector<uint8_t> out(2 * c.in.size() + 1);
    size_t n = ODComTelnetEscape((const uint8_t *)c.in.data(), c.in.size(), out.data());
    EXPECT_EQ(Show(std::string((const char *)out.data(), n)), Show(c.out)) << c.pszName;
  }
}

/* ----------------------------------------------------------------------------------------------
** CP437 to UTF-8.
*/

/* The upper half of code page 437 in UTF-8, written out independently of the kit's table. */
const char kCP437UpperHalf[] =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

std::string Convert(const std::string &in) {
  int n = (int)in.size();
  uint8_t *p = ODComCP437ToUnicode((const uint8_t *)in.data(), &n);
  if (p == nullptr) return "<failed>";
  std::string out((const char *)p, (size_t)n);
  free(p);
  return out;
}

TEST(ComCP437, KnownCodePoints) {
  EXPECT_EQ(cp437_unicode_table[0x80 - 0x80], 0x00C7);
  EXPECT_EQ(cp437_unicode_table[0xB0 - 0x80], 0x2591);
  EXPECT_EQ(cp437_unicode_table[0xB1 - 0x80], 0x2592);
  EXPECT_EQ(cp437_unicode_table[0xB2 - 0x80], 0x2593);
  EXPECT_EQ(cp437_unicode_table[0xDB - 0x80], 0x2588);
  EXPECT_EQ(cp437_unicode_table[0xC4 - 0x80], 0x2500);
  EXPECT_EQ(cp437_unicode_table[0xE1 - 0x80], 0x00DF);
  EXPECT_EQ(cp437_unicode_table[0xE3 - 0x80], 0x03C0);
  EXPECT_EQ(cp437_unicode_table[0xF8 - 0x80], 0x00B0);
  EXPECT_EQ(cp437_unicode_table[0x9B - 0x80], 0x00A2);
  EXPECT_EQ(cp437_unicode_table[0x9E - 0x80], 0x20A7);
  EXPECT_EQ(cp437_unicode_table[0xFE - 0x80], 0x25A0);
  EXPECT_EQ(cp437_unicode_table[0xFF - 0x80], 0x00A0);
}

TEST(ComCP437, WholeUpperHalfMatchesCodePage437) {
  std::string upper;
  for (int b = 0x80; b <= 0xFF; b++) upper.push_back((char)b);
  EXPECT_EQ(Convert(upper), std::string(kCP437UpperHalf));
}

TEST(ComCP437, ConversionCases) {
  EXPECT_EQ(Show(Convert(Bytes({0xDB}))), Show(Bytes({0xE2, 0x96, 0x88})));
  EXPECT_EQ(Convert("\x1b[0m"), "\x1b[0m");
  std::string lower;
  for (int b = 0; b < 0x80; b++) lower.push_back((char)b);
  EXPECT_EQ(Convert(lower), lower);
  EXPECT_EQ(Show(Convert(Bytes({0xE1}))), Show(Bytes({0xC3, 0x9F})));
  EXPECT_EQ(Convert(""), "");
}

TEST(ComCP437, LengthFunctionAgrees) {
  std::string all;
  for (int b = 0; b < 256; b++) {
    uint8_t bt = (uint8_t)b;
    int nLen = -1;
    ASSERT_EQ(ODComCP437ToUnicodeLen(&bt, 1, &nLen), kODRCSuccess);
    EXPECT_EQ((size_t)nLen, Convert(std::string(1, (char)bt)).size()) << b;
    all.push_back((char)bt);
  }
  int nLen = -1;
  ASSERT_EQ(ODComCP437ToUnicodeLen((const uint8_t *)all.data(), (int)all.size(), &nLen), kODRCSuccess);
  EXPECT_EQ((size_t)nLen, Convert(all).size());
}

TEST(ComCP437, BadArgumentsFail) {
  int nLen = -1;
  EXPECT_NE(ODComCP437ToUnicodeLen(nullptr, 3, &nLen), kODRCSuccess);
  EXPECT_EQ(ODComCP437ToUnicode(nullptr, nullptr), nullptr);
}

/* ----------------------------------------------------------------------------------------------
** Handle and setters.
*/

TEST(ComHandle, SettersAndMethods) {
  tPortHandle h = nullptr;
  ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
  int nMethod = -1;
  EXPECT_EQ(ODComGetMethod(h, &nMethod), kODRCSuccess);
  EXPECT_EQ(nMethod, kComMethodUnspecified);
  EXPECT_EQ(ODComSetFlowControl(h, 2), kODRCSuccess);
  EXPECT_EQ(ODComSetSpeed(h, 38400), kODRCSuccess);
  EXPECT_EQ(ODComSetPort(h, 1), kODRCSuccess);
  EXPECT_EQ(ODComSetPortAddress(h, 0x3F8), kODRCSuccess);
  EXPECT_EQ(ODComSetIRQ(h, 4), kODRCSuccess);
  EXPECT_EQ(ODComSetWordFormat(h, 3), kODRCSuccess);
  EXPECT_EQ(ODComSetRXBuf(h, 256), kODRCSuccess);
  EXPECT_EQ(ODComSetTXBuf(h, 3072), kODRCSuccess);
  EXPECT_EQ(ODComSetFIFO(h, 4), kODRCSuccess);
  EXPECT_EQ(ODComSetIdleFunction(h, nullptr), kODRCSuccess);

  EXPECT_EQ(ODComSetPreferredMethod(h, kComMethodSocketTelnet), kODRCSuccess);
  EXPECT_EQ(ODComGetMethod(h, &nMethod), kODRCSuccess);
  EXPECT_EQ(nMethod, kComMethodSocket);
  EXPECT_EQ(ODComSetPreferredMethod(h, kComMethodSerial), kODRCSuccess);
  EXPECT_EQ(ODComGetMethod(h, &nMethod), kODRCSuccess);
  EXPECT_EQ(nMethod, kComMethodSerial);
  ODComFree(h);
}

TEST(ComHandle, OpenFailsCleanlyForMethodsItCannotOpen) {
  tPortHandle h = nullptr;
  ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
  ODComSetPreferredMethod(h, kComMethodSocket);
  EXPECT_EQ(ODComOpen(h), kODRCGeneralFailure);
  ODComSetPreferredMethod(h, 99);
  EXPECT_EQ(ODComOpen(h), kODRCGeneralFailure);
  /* Nothing is open, so nothing can be sent or read, and closing is harmless. */
  EXPECT_EQ(ODComSendByte(h, 'a'), kODRCGeneralFailure);
  char ch;
  EXPECT_EQ(ODComGetByte(h, &ch, 0), kODRCGeneralFailure);
  EXPECT_EQ(ODComClose(h), kODRCSuccess);
  ODComFree(h);
}

TEST(ComHandle, AdoptedSerialHandleIsOnlyForgotten) {
  tPortHandle h = nullptr;
  ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
  EXPECT_EQ(ODComOpenFromExistingHandle(h, 12345), kODRCSuccess);
  int nMethod = -1;
  ODComGetMethod(h, &nMethod);
  EXPECT_EQ(nMethod, kComMethodSerial);
  EXPECT_EQ(ODComClose(h), kODRCSuccess);
  ODComFree(h);
}

TEST(ComHandle, NullHandleIsRefused) {
  EXPECT_EQ(ODComAlloc(nullptr), kODRCGeneralFailure);
  EXPECT_EQ(ODComSetSpeed(nullptr, 1), kODRCGeneralFailure);
  EXPECT_EQ(ODComSendBuffer(nullptr, (const uint8_t *)"a", 1), kODRCGeneralFailure);
  ODComFree(nullptr);
}

/* ----------------------------------------------------------------------------------------------
** The socket transport.
*/

class ComSocket : public ::testing::Test {
protected:
  tPortHandle hPort = nullptr;
  tTestSocket door = 0;
  tTestSocket peer = 0;
  bool bPeerOpen = false;

  void Open(int nMethod) {
    ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
    bPeerOpen = true;
    ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
    ASSERT_EQ(ODComSetPreferredMethod(hPort, nMethod), kODRCSuccess);
    ASSERT_EQ(ODComOpenFromExistingHandle(hPort, door), kODRCSuccess);
  }

  void ClosePeer() {
    if (bPeerOpen) TestSocketClose(peer);
    bPeerOpen = false;
  }

  void TearDown() override {
    od_control.cp437_to_utf8 = 0;
    if (hPort != nullptr) {
      ODComClose(hPort);
      ODComFree(hPort);
    }
    ClosePeer();
  }

  /* Everything the door receives until the line stays quiet for nQuietMs. */
  std::string ReceiveAll(int nQuietMs = 150) {
    std::string out;
    for (int nGuard = 0; nGuard < 100000; nGuard++) {
      char ch;
      int nResult = ODComGetByte(hPort, &ch, 0);
      if (nResult == kODRCSuccess) {
        out.push_back(ch);
        continue;
      }
      if (nResult != kODRCNothingWaiting) break;
      if (ODComWaitForInput(hPort, nQuietMs) != kODRCSuccess) break;
    }
    return out;
  }

  std::string PeerRead(size_t nWanted) { return TestSocketReadExactly(peer, nWanted, 2000); }
};

TEST_F(ComSocket, TelnetReceiveCases) {
  Open(kComMethodSocketTelnet);
  struct {
    const char *pszName;
    std::string in;
    std::string out;
  } cases[] = {
      {"IAC DO 1", Bytes({255, 253, 1}), ""},
      {"IAC IAC", Bytes({255, 255}), Bytes({255})},
      {"CR LF", Bytes({13, 10}), Bytes({13})},
      {"CR NUL", Bytes({13, 0}), Bytes({13})},
      {"CR x", Bytes({13, 'x'}), Bytes({13, 'x'})},
      {"SB ... IAC SE", Bytes({255, 250, 31, 0, 80, 0, 24, 255, 240, 'h', 'i'}), "hi"},
      {"text", "hello", "hello"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(TestSocketSend(peer, c.in.data(), c.in.size()), 1);
    EXPECT_EQ(Show(ReceiveAll()), Show(c.out)) << c.pszName;
  }
}

TEST_F(ComSocket, TelnetLoneCRArrivesAfterTheWait) {
  Open(kComMethodSocketTelnet);
  ASSERT_EQ(TestSocketSend(peer, "\r", 1), 1);
  ASSERT_EQ(ODComWaitForInput(hPort, 2000), kODRCSuccess);
  char ch = 0;
  Clock::time_point tStart = Clock::now();
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  long long nMs = MsSince(tStart);
  EXPECT_EQ(ch, 13);
  EXPECT_GE(nMs, 5);
  EXPECT_LT(nMs, 1000);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);

  /* Waiting, a lone CR still comes after the 20 ms wait, not never. */
  ASSERT_EQ(TestSocketSend(peer, "\r", 1), 1);
  tStart = Clock::now();
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCSuccess);
  EXPECT_EQ(ch, 13);
  EXPECT_LT(MsSince(tStart), 1000);
}

TEST_F(ComSocket, TelnetSendEscaping) {
  Open(kComMethodSocketTelnet);
  for (const EscapeCase &c : kEscapeCases) {
    if (c.in.empty()) continue;
    ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)c.in.data(), (int)c.in.size()), kODRCSuccess);
    EXPECT_EQ(Show(PeerRead(c.out.size())), Show(c.out)) << c.pszName;
  }
  EXPECT_EQ(ODComSendByte(hPort, 13), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(2)), Show(Bytes({13, 0})));
  EXPECT_EQ(ODComSendByte(hPort, 255), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(2)), Show(Bytes({255, 255})));
  /* A long text is escaped the same way. */
  std::string big(5000, 'z');
  big[0] = (char)13;
  big[4999] = (char)255;
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)big.data(), (int)big.size()), kODRCSuccess);
  std::string seen = PeerRead(5002);
  ASSERT_EQ(seen.size(), 5002u);
  EXPECT_EQ(Show(seen.substr(0, 3)), Show(Bytes({13, 0, 'z'})));
  EXPECT_EQ(Show(seen.substr(4999)), Show(Bytes({'z', 255, 255})));
  EXPECT_EQ(Show(TestSocketRead(peer, 50, 10)), Show(""));
}

TEST_F(ComSocket, PlainSocketSendsUnchanged) {
  Open(kComMethodSocket);
  std::string text = Bytes({'A', 13, 'B', 255, 13});
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)text.data(), (int)text.size()), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(text.size())), Show(text));
  EXPECT_EQ(ODComSendByte(hPort, 255), kODRCSuccess);
  EXPECT_EQ(ODComSendByte(hPort, 13), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(2)), Show(Bytes({255, 13})));
  EXPECT_EQ(ODComSendBuffer(hPort, (const uint8_t *)"", 0), kODRCSuccess);
  EXPECT_EQ(Show(TestSocketRead(peer, 50, 10)), Show(""));
}

TEST_F(ComSocket, PlainSocketReceivesUnchanged) {
  Open(kComMethodSocket);
  std::string text = Bytes({255, 253, 1, 13, 10, 13, 'x'});
  ASSERT_EQ(TestSocketSend(peer, text.data(), text.size()), 1);
  EXPECT_EQ(Show(ReceiveAll()), Show(text));
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
}

TEST_F(ComSocket, CP437ConversionOnTheWayOut) {
  Open(kComMethodSocket);
  od_control.cp437_to_utf8 = 1;
  EXPECT_EQ(ODComSendByte(hPort, 0xDB), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(3)), Show(Bytes({0xE2, 0x96, 0x88})));
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)"\x1b[0m", 4), kODRCSuccess);
  EXPECT_EQ(PeerRead(4), "\x1b[0m");
  std::string mixed = Bytes({'#', 0xB0, 0xC4, 'x'});
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)mixed.data(), (int)mixed.size()), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(8)), Show(Bytes({'#', 0xE2, 0x96, 0x91, 0xE2, 0x94, 0x80, 'x'})));
}

TEST_F(ComSocket, CP437AndTelnetTogether) {
  Open(kComMethodSocketTelnet);
  od_control.cp437_to_utf8 = 1;
  /* 0xFF becomes U+00A0 before escaping, so no 255 is left to double; the CR still gets its NUL. */
  std::string text = Bytes({0xFF, 13});
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)text.data(), (int)text.size()), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(4)), Show(Bytes({0xC2, 0xA0, 13, 0})));
}

TEST_F(ComSocket, NoDelayKeptOffForTheSessionAndPutBack) {
  ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
  bPeerOpen = true;
  ASSERT_EQ(TestSocketSetNoDelay(door, 1), 1);
  ASSERT_EQ(TestSocketGetNoDelay(door), 1);
  /* A second handle on the same socket outlives the door's close, so the put-back can be seen. */
  tTestSocket copy = 0;
  ASSERT_EQ(TestSocketDuplicate(door, &copy), 1);

  ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
  ODComSetPreferredMethod(hPort, kComMethodSocket);
  ASSERT_EQ(ODComOpenFromExistingHandle(hPort, door), kODRCSuccess);
  EXPECT_EQ(TestSocketGetNoDelay(door), 0);
  EXPECT_EQ(ODComClose(hPort), kODRCSuccess);
  EXPECT_EQ(TestSocketGetNoDelay(copy), 1);
  TestSocketClose(copy);
}

TEST_F(ComSocket, CarrierWhileOpenAndLostWhenPeerCloses) {
  Open(kComMethodSocket);
  int bCarrier = 0;
  EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
  EXPECT_EQ(bCarrier, 1);
  ASSERT_EQ(TestSocketSend(peer, "k", 1), 1);
  ASSERT_EQ(ODComWaitForInput(hPort, 2000), kODRCSuccess);
  EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
  EXPECT_EQ(bCarrier, 1);
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);

  ClosePeer();
  Clock::time_point tStart = Clock::now();
  do {
    EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
    if (!bCarrier) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (MsSince(tStart) < 3000);
  EXPECT_EQ(bCarrier, 0);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCNothingWaiting);
}

TEST_F(ComSocket, DroppingDTRHangsUp) {
  Open(kComMethodSocketTelnet);
  EXPECT_EQ(ODComSetDTR(hPort, 1), kODRCSuccess);
  EXPECT_EQ(ODComSendByte(hPort, 'a'), kODRCSuccess);
  EXPECT_EQ(PeerRead(1), "a");
  EXPECT_EQ(ODComSetDTR(hPort, 0), kODRCSuccess);
  EXPECT_EQ(TestSocketPeerClosed(peer, 2000), 1);
  int bCarrier = 1;
  EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
  EXPECT_EQ(bCarrier, 0);
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
  EXPECT_EQ(ODComSendByte(hPort, 'b'), kODRCGeneralFailure);
  EXPECT_EQ(ODComClose(hPort), kODRCSuccess);
}

TEST_F(ComSocket, FreeingAnOpenHandleClosesTheLine) {
  Open(kComMethodSocket);
  ODComFree(hPort);
  hPort = nullptr;
  EXPECT_EQ(TestSocketPeerClosed(peer, 2000), 1);
}

TEST_F(ComSocket, SendToAPeerThatStopsReadingFails) {
  ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
  bPeerOpen = true;
  TestSocketSetSendBuffer(door, 4096);
  TestSocketSetReceiveBuffer(peer, 4096);
  ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
  ODComSetPreferredMethod(hPort, kComMethodSocket);
  ASSERT_EQ(ODComOpenFromExistingHandle(hPort, door), kODRCSuccess);

  std::vector<uint8_t> big(4 * 1024 * 1024, 'x');
  Clock::time_point tStart = Clock::now();
  EXPECT_EQ(ODComSendBuffer(hPort, big.data(), (int)big.size()), kODRCGeneralFailure);
  long long nMs = MsSince(tStart);
  EXPECT_GE(nMs, 500);
  EXPECT_LT(nMs, 8000);
}

TEST_F(ComSocket, LargeSendToAReadingPeerArrivesWhole) {
  Open(kComMethodSocket);
  std::vector<uint8_t> big(1024 * 1024);
  for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7);
  std::string seen;
  std::thread reader([&] { seen = TestSocketReadExactly(peer, big.size(), 5000); });
  EXPECT_EQ(ODComSendBuffer(hPort, big.data(), (int)big.size()), kODRCSuccess);
  reader.join();
  ASSERT_EQ(seen.size(), big.size());
  EXPECT_EQ(memcmp(seen.data(), big.data(), big.size()), 0);
}

TEST_F(ComSocket, SerialOnlyCallsOnASocket) {
  Open(kComMethodSocket);
  int nOutbound = -1;
  EXPECT_EQ(ODComOutbound(hPort, &nOutbound), kODRCUnsupported);
  EXPECT_EQ(nOutbound, 0);
  EXPECT_EQ(ODComClearInbound(hPort), kODRCUnsupported);
  EXPECT_EQ(ODComClearOutbound(hPort), kODRCUnsupported);
}

TEST_F(ComSocket, InboundCountsWaitingBytes) {
  Open(kComMethodSocket);
  int nWaiting = -1;
  EXPECT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
  EXPECT_EQ(nWaiting, 0);
  ASSERT_EQ(TestSocketSendText(peer, "hello"), 1);
  Clock::time_point tStart = Clock::now();
  do {
    EXPECT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
    if (nWaiting == 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (MsSince(tStart) < 2000);
  EXPECT_EQ(nWaiting, 5);

  uint8_t buf[16];
  int nRead = -1;
  EXPECT_EQ(ODComGetBuffer(hPort, buf, sizeof buf, &nRead), kODRCSuccess);
  EXPECT_EQ(std::string((const char *)buf, (size_t)(nRead > 0 ? nRead : 0)), "hello");
  EXPECT_EQ(ODComGetBuffer(hPort, buf, sizeof buf, &nRead), kODRCSuccess);
  EXPECT_EQ(nRead, 0);
}

TEST_F(ComSocket, WaitingGetByteGetsALateByte) {
  Open(kComMethodSocketTelnet);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TestSocketSend(peer, Bytes({255, 253, 1, 'z'}).data(), 4);
  });
  char ch = 0;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCSuccess);
  EXPECT_EQ(ch, 'z');
  sender.join();
}

TEST_F(ComSocket, WaitForInput) {
  Open(kComMethodSocket);
  /* Nothing comes: about the time asked for. */
  Clock::time_point tStart = Clock::now();
  EXPECT_EQ(ODComWaitForInput(hPort, 200), kODRCNothingWaiting);
  long long nMs = MsSince(tStart);
  EXPECT_GE(nMs, 100);
  EXPECT_LT(nMs, 3000);

  /* A byte comes: promptly after it. */
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TestSocketSend(peer, "w", 1);
  });
  tStart = Clock::now();
  EXPECT_EQ(ODComWaitForInput(hPort, 10000), kODRCSuccess);
  EXPECT_LT(MsSince(tStart), 3000);
  sender.join();
  char ch = 0;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  EXPECT_EQ(ch, 'w');

  /* The peer is gone: still a wait, not a spin. */
  ClosePeer();
  tStart = Clock::now();
  EXPECT_EQ(ODComWaitForInput(hPort, 200), kODRCNothingWaiting);
  nMs = MsSince(tStart);
  EXPECT_GE(nMs, 100);
  EXPECT_LT(nMs, 3000);
}

TEST_F(ComSocket, WaitForInputSeesAHeldBackByte) {
  Open(kComMethodSocketTelnet);
  ASSERT_EQ(TestSocketSend(peer, "\rq", 2), 1);
  ASSERT_EQ(ODComWaitForInput(hPort, 2000), kODRCSuccess);
  char ch = 0;
  ASSERT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  EXPECT_EQ(ch, 13);
  /* The q came with the CR and is held back: it is ready although the socket is empty. */
  int nWaiting = -1;
  EXPECT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
  EXPECT_EQ(nWaiting, 1);
  Clock::time_point tStart = Clock::now();
  EXPECT_EQ(ODComWaitForInput(hPort, 5000), kODRCSuccess);
  EXPECT_LT(MsSince(tStart), 1000);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  EXPECT_EQ(ch, 'q');
}

} // namespace
