/*
** gameenv.h - the game tests' GoogleTest environment: the process's one kit session, started
** before the first test. Use it as
**   [[maybe_unused]] const auto *const pEnvironment =
**       ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionDrain));
*/
#ifndef GAMEENV_H
#define GAMEENV_H

#include <gtest/gtest.h>

#include "gamescreen.h"

class GameSessionEnvironment : public ::testing::Environment {
public:
  explicit GameSessionEnvironment(int nFlags) : flags(nFlags) {}
  void SetUp() override { ASSERT_EQ(TestGameSessionStart(flags), 1); }
  void TearDown() override { TestGameSessionStopDrain(); }

private:
  int flags;
};

#endif
