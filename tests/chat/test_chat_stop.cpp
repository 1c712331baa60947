/*
** test_chat_stop.cpp - leaving the game while the worker is stuck in a request: the stop gives the
** worker about 100 ms and returns, the worker finishing alone. A process of its own, since the
** worker it leaves behind outlives the test.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "chat.h"
#include "chattest.h"
#include "testnet.h"

namespace {

TEST(ChatStop, ReturnsAboutATenthOfASecondIntoAStalledRequest) {
  /* A listener that never accepts: the connection opens, and no TLS answer ever comes. */
  tTestSocket listener;
  int nPort = 0;
  ASSERT_TRUE(TestListenOpen(&listener, &nPort));
  ASSERT_FALSE(ChatTestGameDir("Stall BBS", ChatTestSecret(40), "https://127.0.0.1:" + std::to_string(nPort)).empty());
  qfen_chat_start("Leaver", nullptr, "hollox");
  ASSERT_TRUE(qfen_chat_enabled());
  std::this_thread::sleep_for(std::chrono::milliseconds(400)); /* the first exchange is under way */
  auto start = std::chrono::steady_clock::now();
  qfen_chat_stop();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(elapsed.count(), 90);
  EXPECT_LE(elapsed.count(), 400);
  EXPECT_FALSE(qfen_chat_enabled());
}

}  // namespace
