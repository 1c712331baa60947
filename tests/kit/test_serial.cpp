/*
** The serial transport. A real port cannot be had in a test, so the line is a pseudo-terminal
** handed over as an open descriptor, the way a BBS hands over its port; the test plays the caller
** on the other side. Opening a port by number is only checked to fail cleanly for a port that is
** not there. Pseudo-terminals are Linux only: under Wine those tests are skipped.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ODCom.h"
#include "doorkit.h"
#include "testpty.h"

namespace {

/* No machine has a COM251 or /dev/ttyS250. */
const uint8_t kMissingPort = 250;

TEST(ComSerialOpen, MissingPortFailsCleanly) {
  for (int nMethod : {kComMethodSerial, kComMethodUnspecified}) {
    SCOPED_TRACE(nMethod);
    /* No DOOR32.DLL can initialise without its port, so method 0 goes on to the serial port. */
    ASSERT_TRUE(TestSetEnv("HOLLOX_DOOR32_PORT", ""));
    tPortHandle h = nullptr;
    ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
    ODComSetPreferredMethod(h, nMethod);
    ODComSetPort(h, kMissingPort);
    ODComSetSpeed(h, 38400);
    EXPECT_EQ(ODComOpen(h), kODRCGeneralFailure);
    int nMethodAfter = -1;
    ODComGetMethod(h, &nMethodAfter);
    EXPECT_EQ(nMethodAfter, nMethod);
    char ch;
    EXPECT_EQ(ODComGetByte(h, &ch, 0), kODRCGeneralFailure);
    EXPECT_EQ(ODComSendByte(h, 'a'), kODRCGeneralFailure);
    int nCarrier = 1;
    ODComCarrier(h, &nCarrier);
    EXPECT_EQ(nCarrier, 0);
    EXPECT_EQ(ODComClose(h), kODRCSuccess);
    ODComFree(h);
  }
}

class ComSerialPty : public ::testing::Test {
protected:
  tPortHandle hPort = nullptr;
  int nLine = -1;
  int nPeer = -1;

  void SetUp() override {
    if (!TestPtyOpen(&nLine, &nPeer)) GTEST_SKIP() << "no pseudo-terminals on this platform";
    ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
    ASSERT_EQ(ODComSetPreferredMethod(hPort, kComMethodSerial), kODRCSuccess);
    ASSERT_EQ(ODComOpenFromExistingHandle(hPort, (uintptr_t)nLine), kODRCSuccess);
  }

  void TearDown() override {
    od_control.cp437_to_utf8 = 0;
    if (hPort != nullptr) ODComFree(hPort);
    if (nLine >= 0) TestPtyClose(nLine);
    if (nPeer >= 0) TestPtyClose(nPeer);
  }

  /* Non-waiting reads until nWanted bytes came or a second passed, as the kernel polls. */
  std::string Poll(size_t nWanted) {
    std::string got;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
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
};

TEST_F(ComSerialPty, BytesBothWaysUnchanged) {
  const std::string kIn("A\r\n\x00\xFF\x1B[0m", 9);
  ASSERT_TRUE(TestPtyWrite(nPeer, kIn.data(), kIn.size()));
  EXPECT_EQ(Poll(kIn.size()), kIn);
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);

  const std::string kOut("hi\r\n\xDB\xFF\x00", 7);
  EXPECT_EQ(ODComSendBuffer(hPort, (const uint8_t *)kOut.data(), (int)kOut.size()), kODRCSuccess);
  EXPECT_EQ(ODComSendByte(hPort, 'z'), kODRCSuccess);
  EXPECT_EQ(TestPtyReadExactly(nPeer, kOut.size() + 1, 2000), kOut + "z");
}

TEST_F(ComSerialPty, CP437ConversionOnTheWayOut) {
  od_control.cp437_to_utf8 = 1;
  EXPECT_EQ(ODComSendByte(hPort, 0xDB), kODRCSuccess);
  EXPECT_EQ(TestPtyReadExactly(nPeer, 3, 2000), "\xE2\x96\x88");
}

/* Switching between waiting and non-waiting reads: neither mode leaks into the other. */
TEST_F(ComSerialPty, WaitingReadGetsALateByteAndPollingNeverBlocks) {
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TestPtyWrite(nPeer, "x", 1);
  });
  char ch = 0;
  auto tStart = std::chrono::steady_clock::now();
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCSuccess);
  writer.join();
  EXPECT_EQ(ch, 'x');
  EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(100));

  tStart = std::chrono::steady_clock::now();
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
  EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(100));
}

TEST_F(ComSerialPty, InboundCountsAndClearInboundDrops) {
  ASSERT_TRUE(TestPtyWrite(nPeer, "12345", 5));
  int nWaiting = 0;
  auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (nWaiting < 5 && std::chrono::steady_clock::now() < tEnd) {
    ASSERT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
  }
  EXPECT_EQ(nWaiting, 5);

  EXPECT_EQ(ODComClearInbound(hPort), kODRCSuccess);
  EXPECT_EQ(ODComInbound(hPort, &nWaiting), kODRCSuccess);
  EXPECT_EQ(nWaiting, 0);
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);

  /* Later bytes still come through. */
  ASSERT_TRUE(TestPtyWrite(nPeer, "6", 1));
  EXPECT_EQ(Poll(1), "6");
  EXPECT_EQ(ODComOutbound(hPort, &nWaiting), kODRCSuccess);
  EXPECT_EQ(ODComClearOutbound(hPort), kODRCSuccess);
}

TEST_F(ComSerialPty, InputWaitEndsWhenAByteArrives) {
  EXPECT_EQ(ODComWaitForInput(hPort, 20), kODRCNothingWaiting);
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TestPtyWrite(nPeer, "w", 1);
  });
  auto tStart = std::chrono::steady_clock::now();
  EXPECT_EQ(ODComWaitForInput(hPort, 3000), kODRCSuccess);
  writer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(1500));
  EXPECT_EQ(Poll(1), "w");
}

/* A pseudo-terminal has no modem lines: the status read fails, which is result 1, not a carrier. */
TEST_F(ComSerialPty, UnreadableModemStatusIsAFailure) {
  int nCarrier = 1;
  EXPECT_EQ(ODComCarrier(hPort, &nCarrier), kODRCGeneralFailure);
  EXPECT_EQ(nCarrier, 0);
}

TEST_F(ComSerialPty, HandedOverLineStaysOpenAfterClose) {
  EXPECT_EQ(ODComClose(hPort), kODRCSuccess);
  ODComFree(hPort);
  hPort = nullptr;
  ASSERT_TRUE(TestPtyWrite(nLine, "ok", 2));
  EXPECT_EQ(TestPtyReadExactly(nPeer, 2, 2000), "ok");
}

/* The caller's side going away reads as nothing waiting, also for a waiting read. */
TEST_F(ComSerialPty, HangUpReadsAsNothingWaiting) {
  TestPtyClose(nPeer);
  nPeer = -1;
  char ch;
  EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCNothingWaiting);
  EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCNothingWaiting);
  EXPECT_EQ(ODComSendByte(hPort, 'a'), kODRCGeneralFailure);
}

}  // namespace
