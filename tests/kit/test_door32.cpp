/*
** The DOOR32.DLL transport. On Windows the test DOOR32.DLL beside this program bridges the line to
** a loopback connection the test listens for, and the test plays the caller on it. Elsewhere there
** is no such library: method 4 must fail and method 0 must go on to the serial port.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ODCom.h"
#include "doorkit.h"
#include "testnet.h"
#include "testpty.h"

namespace {

/* No machine has a COM251 or /dev/ttyS250, so a fall-through to the serial port fails there. */
const uint8_t kMissingPort = 250;

/* Opens a handle with the method and port; returns ODComOpen's result. */
int OpenWith(tPortHandle *ph, int nMethod) {
  EXPECT_EQ(ODComAlloc(ph), kODRCSuccess);
  ODComSetPreferredMethod(*ph, nMethod);
  ODComSetPort(*ph, kMissingPort);
  return ODComOpen(*ph);
}

/* Without a library that initialises, method 4 fails and method 0 tries the (missing) port. */
TEST(ComDoor32, WithoutALibraryThatStartsMethod4FailsAndMethod0TriesSerial) {
  ASSERT_TRUE(TestSetEnv("HOLLOX_DOOR32_PORT", ""));
  for (int nMethod : {kComMethodDoor32, kComMethodUnspecified}) {
    SCOPED_TRACE(nMethod);
    tPortHandle h = nullptr;
    EXPECT_EQ(OpenWith(&h, nMethod), kODRCGeneralFailure);
    int nAfter = -1;
    ODComGetMethod(h, &nAfter);
    EXPECT_EQ(nAfter, nMethod);
    EXPECT_EQ(ODComSendByte(h, 'a'), kODRCGeneralFailure);
    EXPECT_EQ(ODComClose(h), kODRCSuccess);
    ODComFree(h);
  }
}

class ComDoor32Line : public ::testing::Test {
protected:
  tPortHandle hPort = nullptr;
  tTestSocket listener = 0;
  tTestSocket peer = 0;
  bool bListening = false;
  bool bPeerOpen = false;

  void SetUp() override {
    if (!TestPlatformHasDoor32()) GTEST_SKIP() << "no DOOR32.DLL on this platform";
    int nPort = 0;
    ASSERT_EQ(TestListenOpen(&listener, &nPort), 1);
    bListening = true;
    ASSERT_TRUE(TestSetEnv("HOLLOX_DOOR32_PORT", std::to_string(nPort).c_str()));
    ASSERT_EQ(OpenWith(&hPort, kComMethodUnspecified), kODRCSuccess);
    ASSERT_EQ(TestListenAccept(listener, 5000, &peer), 1);
    bPeerOpen = true;
  }

  void TearDown() override {
    if (hPort != nullptr) ODComFree(hPort);
    if (bPeerOpen) TestSocketClose(peer);
    if (bListening) TestSocketClose(listener);
    TestSetEnv("HOLLOX_DOOR32_PORT", "");
  }

  /* Non-waiting reads until nWanted bytes came or two seconds passed, as the kernel polls. */
  std::string Poll(size_t nWanted) {
    std::string got;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < nWanted && std::chrono::steady_clock::now() < tEnd) {
      char ch;
      int nResult = ODComGetByte(hPort, &ch, 0);
      if (nResult == kODRCSuccess) {
        got.push_back(ch);
      } else {
        EXPECT_EQ(nResult, kODRCNothingWaiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return got;
  }

  /* Polls the carrier until it reads bWanted or two seconds passed. */
  int CarrierBecomes(int bWanted) {
    int bCarrier = !bWanted;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (bCarrier != bWanted && std::chrono::steady_clock::now() < tEnd) {
      EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess);
      if (bCarrier != bWanted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return bCarrier;
  }
};

TEST_F(ComDoor32Line, OpensAsMethod4AndCarriesBytesBothWays) {
  int nMethod = -1;
  ODComGetMethod(hPort, &nMethod);
  EXPECT_EQ(nMethod, kComMethodDoor32);

  const std::string kIn("A\r\n\x00\xFF", 5);
  ASSERT_EQ(TestSocketSend(peer, kIn.data(), kIn.size()), 1);
  EXPECT_EQ(Poll(kIn.size()), kIn);
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);

  const std::string kOut("hi\r\xDB\xFF\x00", 6);
  EXPECT_EQ(ODComSendBuffer(hPort, (const uint8_t *)kOut.data(), (int)kOut.size()), kODRCSuccess);
  EXPECT_EQ(ODComSendByte(hPort, 'z'), kODRCSuccess);
  EXPECT_EQ(TestSocketReadExactly(peer, kOut.size() + 1, 2000), kOut + "z");
}

TEST_F(ComDoor32Line, LineCallsTheLibraryDoesNotOffer) {
  EXPECT_EQ(ODComSetDTR(hPort, 0), kODRCUnsupported);
  EXPECT_EQ(ODComSetDTR(hPort, 1), kODRCUnsupported);
  int nWaiting = -1;
  EXPECT_EQ(ODComOutbound(hPort, &nWaiting), kODRCUnsupported);
  EXPECT_EQ(nWaiting, 0);
  EXPECT_EQ(ODComClearInbound(hPort), kODRCUnsupported);
  EXPECT_EQ(ODComClearOutbound(hPort), kODRCUnsupported);
}

TEST_F(ComDoor32Line, WaitingReadGetsALateByte) {
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TestSocketSend(peer, "x", 1);
  });
  char ch = 0;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCSuccess);
  writer.join();
  EXPECT_EQ(ch, 'x');
}

TEST_F(ComDoor32Line, InputWaitEndsWhenAByteArrives) {
  EXPECT_EQ(ODComWaitForInput(hPort, 20), kODRCNothingWaiting);
  ASSERT_EQ(TestSocketSend(peer, "q", 1), 1);
  EXPECT_EQ(ODComWaitForInput(hPort, 2000), kODRCSuccess);
  EXPECT_EQ(Poll(1), "q");
}

/* Bytes sent just before the hang-up are still read; then the carrier is gone and reads end. */
TEST_F(ComDoor32Line, CarrierHeldUntilThePeerCloses) {
  EXPECT_EQ(CarrierBecomes(1), 1);
  ASSERT_EQ(TestSocketSend(peer, "bye", 3), 1);
  TestSocketClose(peer);
  bPeerOpen = false;
  EXPECT_EQ(CarrierBecomes(0), 0);
  EXPECT_EQ(Poll(3), "bye");
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
  /* A waiting read must not hang on a line that is gone. */
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCGeneralFailure);
}

/* Closing shuts the library down: its connection ends, and the handle can be opened again. */
TEST_F(ComDoor32Line, CloseEndsTheConnectionAndReopens) {
  EXPECT_EQ(ODComClose(hPort), kODRCSuccess);
  EXPECT_EQ(TestSocketPeerClosed(peer, 2000), 1);
  TestSocketClose(peer);
  bPeerOpen = false;

  ODComSetPreferredMethod(hPort, kComMethodDoor32);
  ASSERT_EQ(ODComOpen(hPort), kODRCSuccess);
  ASSERT_EQ(TestListenAccept(listener, 5000, &peer), 1);
  bPeerOpen = true;
  EXPECT_EQ(ODComSendByte(hPort, 'r'), kODRCSuccess);
  EXPECT_EQ(TestSocketReadExactly(peer, 1, 2000), "r");
}

}  // namespace
