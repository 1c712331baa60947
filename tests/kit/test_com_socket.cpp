/*
** The socket transport on a real loopback TCP pair: the telnet receive rules and send escaping on
** the wire, CP437-to-UTF-8 output, TCP_NODELAY kept for the session and put back, carrier and
** hang-up, the one-second send rule, the serial-only calls on a socket and the input wait. No kit
** session: the handle is driven directly, the test plays the caller on the other end.
**
** Timings are checked with loose bounds only; the same tests run natively and under Wine.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ODCom.h"
#include "com_bytes.h"
#include "doorkit.h"
#include "testnet.h"

namespace {

using Clock = std::chrono::steady_clock;

// The result is cut to whole milliseconds, so 4.9 ms counts as 4. The steady clock keeps the
// bounds free of changes to the system time.
long long MsSince(Clock::time_point tStart) {
  return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tStart).count();
}

// There is no SetUp: each test calls Open with its method, or does the same steps itself when
// socket options must be set before the port takes the socket over. TearDown cleans up after both
// kinds.
class ComSocket : public ::testing::Test {
protected:
  // Non-null means TearDown must close and free it, so a test that frees the handle itself has to
  // put nullptr back.
  tPortHandle hPort = nullptr;
  // After a successful open this socket belongs to hPort: the fixture closes it through ODComClose
  // and not directly.
  tTestSocket door = 0;
  tTestSocket peer = 0;
  // True from the moment the pair exists until ClosePeer, so that peer is closed once however the
  // test ends.
  bool bPeerOpen = false;

  // The flag is set straight after the pair is made, so TearDown still closes the peer if a later
  // step fails. The method is chosen before the open, which is when the socket is handed over.
  void Open(int nMethod) {
    ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
    bPeerOpen = true;
    ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
    ASSERT_EQ(ODComSetPreferredMethod(hPort, nMethod), kODRCSuccess);
    ASSERT_EQ(ODComOpenFromExistingHandle(hPort, door), kODRCSuccess);
  }

  // May be called twice: a test that hangs up early leaves the flag false and TearDown's call then
  // does nothing.
  void ClosePeer() {
    if (bPeerOpen) TestSocketClose(peer);
    bPeerOpen = false;
  }

  // od_control is shared by the whole process, so the conversion flag is cleared here or the next
  // test would send UTF-8. A test may have closed the port already, which is why the second
  // close's result is not checked.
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
    // The bound ends the loop if the transport keeps reporting input that never yields a byte.
    for (int nGuard = 0; nGuard < 100000; nGuard++) {
      char ch;
      int nResult = ODComGetByte(hPort, &ch, 0);
      if (nResult == kODRCSuccess) {
        out.push_back(ch);
        continue;
      }
      if (nResult != kODRCNothingWaiting) break;
      // A successful wait does not promise a byte: IAC DO 1 wakes it but delivers nothing. The
      // loop then reads again, gets nothing and waits once more until the line is quiet.
      if (ODComWaitForInput(hPort, nQuietMs) != kODRCSuccess) break;
    }
    return out;
  }

  std::string PeerRead(size_t nWanted) { return TestSocketReadExactly(peer, nWanted, 2000); }
};

// All cases share one connection, so each must leave the receive state ready for plain data. The
// quiet period in ReceiveAll separates one case from the next.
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
    // The size is passed explicitly because some inputs hold a zero byte, as CR NUL does.
    ASSERT_EQ(TestSocketSend(peer, c.in.data(), c.in.size()), 1);
    EXPECT_EQ(Show(ReceiveAll()), Show(c.out)) << c.pszName;
  }
}

TEST_F(ComSocket, TelnetLoneCRArrivesAfterTheWait) {
  Open(kComMethodSocketTelnet);
  ASSERT_EQ(TestSocketSend(peer, "\r", 1), 1);
  // Waiting first makes sure the CR has reached the door, so the time taken below is that of the
  // read alone and not of the trip.
  ASSERT_EQ(ODComWaitForInput(hPort, 2000), kODRCSuccess);
  char ch = 0;
  Clock::time_point tStart = Clock::now();
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  long long nMs = MsSince(tStart);
  EXPECT_EQ(ch, 13);
  // Even a non-waiting read holds a CR back briefly to see whether LF or NUL follows. The bound of
  // 5 lies well under the 20 ms wait to allow for coarse timers.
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
    // An empty case puts nothing on the wire to read back; the test of the pure machine runs it
    // instead.
    if (c.in.empty()) continue;
    ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)c.in.data(), (int)c.in.size()), kODRCSuccess);
    EXPECT_EQ(Show(PeerRead(c.out.size())), Show(c.out)) << c.pszName;
  }
  // The single-byte call has to escape just as the buffer call does.
  EXPECT_EQ(ODComSendByte(hPort, 13), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(2)), Show(Bytes({13, 0})));
  EXPECT_EQ(ODComSendByte(hPort, 255), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(2)), Show(Bytes({255, 255})));
  /* A long text is escaped the same way. */
  std::string big(5000, 'z');
  // The two special bytes sit at the very ends, so a long send that mishandles its first or last
  // byte shows. Each grows by one: 5000 + 2 = 5002 bytes on the wire.
  big[0] = (char)13;
  big[4999] = (char)255;
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)big.data(), (int)big.size()), kODRCSuccess);
  std::string seen = PeerRead(5002);
  ASSERT_EQ(seen.size(), 5002u);
  EXPECT_EQ(Show(seen.substr(0, 3)), Show(Bytes({13, 0, 'z'})));
  // The added NUL shifts everything after the CR by one, so the last z, at 4998 in the input, is
  // at 4999 here, followed by the doubled 255.
  EXPECT_EQ(Show(seen.substr(4999)), Show(Bytes({'z', 255, 255})));
  // A short quiet read proves that nothing follows the 5002 bytes.
  EXPECT_EQ(Show(TestSocketRead(peer, 50, 10)), Show(""));
}

TEST_F(ComSocket, PlainSocketSendsUnchanged) {
  Open(kComMethodSocket);
  // Over telnet these 5 bytes would become 8, with a NUL after each CR and a second 255; here they
  // must stay 5.
  std::string text = Bytes({'A', 13, 'B', 255, 13});
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)text.data(), (int)text.size()), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(text.size())), Show(text));
  EXPECT_EQ(ODComSendByte(hPort, 255), kODRCSuccess);
  EXPECT_EQ(ODComSendByte(hPort, 13), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(2)), Show(Bytes({255, 13})));
  // An empty send succeeds and, as the read below shows, puts nothing on the wire.
  EXPECT_EQ(ODComSendBuffer(hPort, (const uint8_t *)"", 0), kODRCSuccess);
  EXPECT_EQ(Show(TestSocketRead(peer, 50, 10)), Show(""));
}

TEST_F(ComSocket, PlainSocketReceivesUnchanged) {
  Open(kComMethodSocket);
  // The telnet rules would cut this to 13, 13, x. On a plain socket all seven bytes must come
  // through.
  std::string text = Bytes({255, 253, 1, 13, 10, 13, 'x'});
  ASSERT_EQ(TestSocketSend(peer, text.data(), text.size()), 1);
  EXPECT_EQ(Show(ReceiveAll()), Show(text));
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
}

TEST_F(ComSocket, CP437ConversionOnTheWayOut) {
  Open(kComMethodSocket);
  // Set after the open, so the send calls must look at the flag when they send.
  od_control.cp437_to_utf8 = 1;
  EXPECT_EQ(ODComSendByte(hPort, 0xDB), kODRCSuccess);
  EXPECT_EQ(Show(PeerRead(3)), Show(Bytes({0xE2, 0x96, 0x88})));
  // ASCII and the escape character stay single bytes, so ANSI sequences survive the conversion.
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)"\x1b[0m", 4), kODRCSuccess);
  EXPECT_EQ(PeerRead(4), "\x1b[0m");
  std::string mixed = Bytes({'#', 0xB0, 0xC4, 'x'});
  ASSERT_EQ(ODComSendBuffer(hPort, (const uint8_t *)mixed.data(), (int)mixed.size()), kODRCSuccess);
  // The two graphics characters take three bytes each and the ASCII ones one: 1 + 3 + 3 + 1 = 8.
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
  // The option is turned on before the open so that both the change to 0 and the return to 1 can
  // be told apart from doing nothing.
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
  // TearDown knows nothing of this duplicate, so the test closes it itself.
  TestSocketClose(copy);
}

TEST_F(ComSocket, CarrierWhileOpenAndLostWhenPeerCloses) {
  Open(kComMethodSocket);
  int bCarrier = 0;
  EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
  EXPECT_EQ(bCarrier, 1);
  ASSERT_EQ(TestSocketSend(peer, "k", 1), 1);
  ASSERT_EQ(ODComWaitForInput(hPort, 2000), kODRCSuccess);
  // Carrier is asked for with a byte still unread: the check must neither take the waiting byte
  // for a hang-up nor consume it, since the read below still gets it.
  EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
  EXPECT_EQ(bCarrier, 1);
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);

  ClosePeer();
  Clock::time_point tStart = Clock::now();
  // The close takes a moment to reach the door, so the carrier is polled for up to three seconds.
  do {
    EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
    if (!bCarrier) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (MsSince(tStart) < 3000);
  EXPECT_EQ(bCarrier, 0);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
  // With the peer gone a waiting read has to return too, or the door would hang here.
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCNothingWaiting);
}

TEST_F(ComSocket, DroppingDTRHangsUp) {
  Open(kComMethodSocketTelnet);
  // Raising DTR leaves the line up, as the byte sent next shows; only the drop to 0 hangs up.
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
  // Closing after the hang-up still succeeds, and TearDown closes once more.
  EXPECT_EQ(ODComClose(hPort), kODRCSuccess);
}

TEST_F(ComSocket, FreeingAnOpenHandleClosesTheLine) {
  Open(kComMethodSocket);
  ODComFree(hPort);
  // Without this TearDown would close and free the same handle again.
  hPort = nullptr;
  EXPECT_EQ(TestSocketPeerClosed(peer, 2000), 1);
}

TEST_F(ComSocket, SendToAPeerThatStopsReadingFails) {
  ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
  bPeerOpen = true;
  // Small buffers on both ends, set before the open, let the 4 MiB send below fill them and stall,
  // since nobody reads the peer.
  TestSocketSetSendBuffer(door, 4096);
  TestSocketSetReceiveBuffer(peer, 4096);
  ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
  ODComSetPreferredMethod(hPort, kComMethodSocket);
  ASSERT_EQ(ODComOpenFromExistingHandle(hPort, door), kODRCSuccess);

  std::vector<uint8_t> big(4 * 1024 * 1024, 'x');
  Clock::time_point tStart = Clock::now();
  EXPECT_EQ(ODComSendBuffer(hPort, big.data(), (int)big.size()), kODRCGeneralFailure);
  long long nMs = MsSince(tStart);
  // The send must keep trying for about a second before it gives up; the bounds tell that from
  // failing at once or hanging.
  EXPECT_GE(nMs, 500);
  EXPECT_LT(nMs, 8000);
}

TEST_F(ComSocket, LargeSendToAReadingPeerArrivesWhole) {
  Open(kComMethodSocket);
  std::vector<uint8_t> big(1024 * 1024);
  // The pattern runs through all 256 byte values before it repeats, so lost or swapped pieces are
  // likely to show in the comparison.
  for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7);
  std::string seen;
  // The peer must read while the door sends, or the buffers could fill and the one-second rule
  // would fail the send. The text is looked at only after join.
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
  // The count is set to 0 even though the call is unsupported, so a caller that ignores the result
  // does not use a stale value.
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
  // The bytes may take a moment to arrive, so the count is polled until it reaches 5.
  do {
    EXPECT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
    if (nWaiting == 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (MsSince(tStart) < 2000);
  EXPECT_EQ(nWaiting, 5);

  uint8_t buf[16];
  int nRead = -1;
  EXPECT_EQ(ODComGetBuffer(hPort, buf, sizeof buf, &nRead), kODRCSuccess);
  // A count of -1 left by a failed call would turn into a huge size, hence the clamp to 0.
  EXPECT_EQ(std::string((const char *)buf, (size_t)(nRead > 0 ? nRead : 0)), "hello");
  // An empty line is a success with a count of 0 here, unlike ODComGetByte, which reports
  // kODRCNothingWaiting.
  EXPECT_EQ(ODComGetBuffer(hPort, buf, sizeof buf, &nRead), kODRCSuccess);
  EXPECT_EQ(nRead, 0);
}

TEST_F(ComSocket, WaitingGetByteGetsALateByte) {
  Open(kComMethodSocketTelnet);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The telnet command comes first in the same send: the waiting read must swallow it and go on
    // to the z instead of returning without a byte.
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
  // The limit is far above the 3 seconds allowed below, so passing shows that the byte ended the
  // wait and not the timeout.
  EXPECT_EQ(ODComWaitForInput(hPort, 10000), kODRCSuccess);
  EXPECT_LT(MsSince(tStart), 3000);
  sender.join();
  char ch = 0;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  EXPECT_EQ(ch, 'w');

  /* The peer is gone: still a wait, not a spin. */
  ClosePeer();
  tStart = Clock::now();
  // A socket closed by its peer counts as readable, so a wait that trusted that alone would return
  // at once and a polling door would spin.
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
  // To decide about the CR the read has to take the next byte too. The q is neither LF nor NUL, so
  // it is kept for the next call.
  ASSERT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  EXPECT_EQ(ch, 13);
  /* The q came with the CR and is held back: it is ready although the socket is empty. */
  int nWaiting = -1;
  EXPECT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
  EXPECT_EQ(nWaiting, 1);
  Clock::time_point tStart = Clock::now();
  // A wait that looked only at the socket would run the full 5 seconds here.
  EXPECT_EQ(ODComWaitForInput(hPort, 5000), kODRCSuccess);
  EXPECT_LT(MsSince(tStart), 1000);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess);
  EXPECT_EQ(ch, 'q');
}

} // namespace
