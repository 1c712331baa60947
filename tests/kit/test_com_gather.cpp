/*
** test_com_gather.cpp - the connection layer gathers what is sent and writes it together: a screen
** of small sends leaves as one packet, nothing gathered is left behind a wait for input, a hang-up
** or a close, order is kept around a send too big to gather, and a write that fails fails a send.
** Over a real loopback socket pair.
*/
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ODCom.h"
#include "tcpcount.h"
#include "testnet.h"

namespace {

class ComGather : public ::testing::Test {
protected:
  tPortHandle hPort = nullptr;
  tTestSocket door = 0, peer = 0;
  bool bPeerOpen = false;

  void SetUp() override {
    ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1);
    bPeerOpen = true;
  }
  void Open() {
    ASSERT_EQ(ODComAlloc(&hPort), kODRCSuccess);
    ASSERT_EQ(ODComSetPreferredMethod(hPort, kComMethodSocket), kODRCSuccess);
    ASSERT_EQ(ODComOpenFromExistingHandle(hPort, door), kODRCSuccess);
  }
  void TearDown() override {
    if (hPort != nullptr) ODComFree(hPort);
    hPort = nullptr;
    if (bPeerOpen) TestSocketClose(peer);
    bPeerOpen = false;
  }
  int Send(const std::string &text) {
    return ODComSendBuffer(hPort, (const uint8_t *)text.data(), (int)text.size());
  }
  /* Everything until the door's side closed. */
  std::string ReadToClose() {
    std::string seen;
    char abtChunk[4096];
    while (TestSocketWaitReadable(peer, 5000)) {
      long n = TestSocketReceive(peer, abtChunk, sizeof abtChunk);
      if (n <= 0) break;
      seen.append(abtChunk, (size_t)n);
    }
    return seen;
  }
};

/* A screen's worth of small sends: colour, cursor move, a word, as the output calls make them. */
std::string SmallSends(int nCount, std::vector<std::string> *pPieces) {
  std::string all;
  for (int i = 0; i < nCount; ++i) {
    std::string piece = "\x1b[" + std::to_string(i % 24 + 1) + ";1H\x1b[1;3" + std::to_string(i % 8) + "mword" +
                        std::to_string(i);
    pPieces->push_back(piece);
    all += piece;
  }
  return all;
}

TEST_F(ComGather, AScreenOfSmallSendsLeavesAsOnePacket) {
  Open();
  long nBefore = TestSocketDataSegmentsIn(peer);
  if (nBefore < 0) GTEST_SKIP() << "this system does not count a socket's packets";
  std::vector<std::string> pieces;
  std::string screen = SmallSends(120, &pieces);
  ASSERT_LT(screen.size(), 4000u);
  for (const std::string &piece : pieces) ASSERT_EQ(Send(piece), kODRCSuccess);
  EXPECT_EQ(ODComWaitForInput(hPort, 0), kODRCNothingWaiting);
  EXPECT_EQ(TestSocketReadExactly(peer, screen.size(), 2000), screen);
  EXPECT_EQ(TestSocketDataSegmentsIn(peer) - nBefore, 1);
}

TEST_F(ComGather, WhatIsGatheredGoesOutWithoutAnyFurtherCall) {
  Open();
  ASSERT_EQ(Send("still drawing"), kODRCSuccess);
  EXPECT_EQ(TestSocketReadExactly(peer, 13, 2000), "still drawing");
}

/*
** A wait for input holds the line: the flusher cannot write meanwhile, so the caller's answer
** (sent only once the text arrived) can end the wait only if the wait sent the text first. The
** same for a read that waits; an unanswered caller closes, so a failure cannot hang the test.
*/
TEST_F(ComGather, AWaitForInputSendsWhatIsGatheredFirst) {
  Open();
  struct Case {
    const char *what;
    int bReadWaits;
  } const cases[] = {{"input wait", 0}, {"waiting read", 1}};
  for (const Case &c : cases) {
    std::string question = std::string("question for the ") + c.what + "?";
    ASSERT_EQ(Send(question), kODRCSuccess);
    std::thread caller([&] {
      if (TestSocketReadExactly(peer, question.size(), 4000) == question)
        TestSocketSend(peer, "k", 1);
      else
        TestSocketClose(peer), bPeerOpen = false;
    });
    if (c.bReadWaits) {
      char ch = 0;
      EXPECT_EQ(ODComGetByte(hPort, &ch, 1), kODRCSuccess) << c.what;
      EXPECT_EQ(ch, 'k') << c.what;
    } else {
      EXPECT_EQ(ODComWaitForInput(hPort, 8000), kODRCSuccess) << c.what;
      char ch = 0;
      EXPECT_EQ(ODComGetByte(hPort, &ch, 0), kODRCSuccess) << c.what;
    }
    caller.join();
    if (!bPeerOpen) break;
  }
}

/* Letting go of the line in any of its ways sends what was gathered before it goes. */
TEST_F(ComGather, NothingGatheredIsLostWhenTheLineIsLetGo) {
  enum eEnd { kHangUp, kClose, kFree };
  struct Case {
    const char *what;
    eEnd end;
  } const cases[] = {{"hang-up", kHangUp}, {"close", kClose}, {"free", kFree}};
  for (const Case &c : cases) {
    if (c.end != kHangUp) {
      /* A close leaves a handed-over socket open; the test's own copy is closed after it. */
      ASSERT_EQ(TestSocketPairOpen(&door, &peer), 1) << c.what;
      bPeerOpen = true;
    }
    Open();
    std::string text = std::string("last words before the ") + c.what;
    ASSERT_EQ(Send(text), kODRCSuccess);
    if (c.end == kHangUp) {
      EXPECT_EQ(ODComSetDTR(hPort, 0), kODRCSuccess);
    } else if (c.end == kClose) {
      EXPECT_EQ(ODComClose(hPort), kODRCSuccess);
    }
    if (c.end != kHangUp) {
      ODComFree(hPort);
      hPort = nullptr;
      TestSocketClose(door);
    }
    EXPECT_EQ(ReadToClose(), text) << c.what;
    if (hPort != nullptr) ODComFree(hPort);
    hPort = nullptr;
    TestSocketClose(peer);
    bPeerOpen = false;
  }
}

TEST_F(ComGather, OrderIsKeptAroundASendTooBigToGather) {
  Open();
  std::string big(100000, 'b');
  std::string all = "small first" + big + "small last";
  std::string seen;
  std::thread reader([&] { seen = TestSocketReadExactly(peer, all.size(), 5000); });
  EXPECT_EQ(Send("small first"), kODRCSuccess);
  EXPECT_EQ(Send(big), kODRCSuccess);
  EXPECT_EQ(Send("small last"), kODRCSuccess);
  EXPECT_EQ(ODComFlush(hPort), kODRCSuccess);
  reader.join();
  EXPECT_TRUE(seen == all) << "received " << seen.size() << " of " << all.size() << " bytes";
}

/*
** A caller who stopped reading: once the line is full, a write stalls, fails and loses the line, so
** every later send fails at once and the carrier reads as gone. Done directly by a send too big to
** gather, the send fails; done by the flusher, the next send fails.
*/
TEST_F(ComGather, AStalledWriteLosesTheLine) {
  struct Case {
    const char *what;
    int bGathered; /* small sends the flusher writes, or one send too big to gather */
  } const cases[] = {{"direct write", 0}, {"flusher's write", 1}};
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    TestSocketSetSendBuffer(door, 4096);
    TestSocketSetReceiveBuffer(peer, 4096);
    Open();
    int nResult = kODRCSuccess;
    if (c.bGathered) {
      std::string piece(1000, 'g');
      for (int i = 0; i < 200 && nResult == kODRCSuccess; ++i) {
        nResult = Send(piece);
        if (nResult == kODRCSuccess) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else {
      std::vector<uint8_t> fill(1024 * 1024, 'f');
      nResult = ODComSendBuffer(hPort, fill.data(), (int)fill.size());
    }
    EXPECT_EQ(nResult, kODRCGeneralFailure) << c.what << ": the stalled write was never reported";
    EXPECT_EQ(Send("after"), kODRCGeneralFailure) << c.what;
    int bCarrier = 1;
    EXPECT_EQ(ODComCarrier(hPort, &bCarrier), kODRCSuccess) << c.what;
    EXPECT_EQ(bCarrier, 0) << c.what;
  }
}

} // namespace
