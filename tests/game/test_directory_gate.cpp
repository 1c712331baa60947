/*
** test_directory_gate.cpp - the operating system's lock on a directory that queues the nodes
** saving scores: it excludes a second taker, hands over when the holder lets go (also to a taker
** already waiting), leaves nothing held behind a taker that gave up, and is per directory.
** The holders are threads: a lock of the system excludes another thread of the same process too.
*/
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "gameplat.h"
#include "kitsession.h"

namespace fs = std::filesystem;

namespace {

/* A thread that takes the gate of a directory and holds it until told to let go. */
class Holder {
public:
  explicit Holder(const std::string &dir) : worker([this, dir] { Run(dir); }) {
    std::unique_lock<std::mutex> lock(guard);
    changed.wait(lock, [this] { return taken != 0; });
  }
  ~Holder() {
    LetGo();
    worker.join();
  }
  int Taken() const { return taken; }
  void LetGo() {
    std::lock_guard<std::mutex> lock(guard);
    release = true;
    changed.notify_all();
  }

private:
  void Run(const std::string &dir) {
    intptr_t gate = 0;
    int result = game_gate_take(dir.c_str(), 5000, &gate);
    std::unique_lock<std::mutex> lock(guard);
    taken = result == 1 ? 1 : -1;
    changed.notify_all();
    changed.wait(lock, [this] { return release; });
    if (result == 1) game_gate_release(gate);
  }

  std::mutex guard;
  std::condition_variable changed;
  int taken = 0;
  bool release = false;
  std::thread worker;
};

/* Takes and at once gives back the gate; the result of the take. */
int TakeAndGiveBack(const std::string &dir, int timeoutMs) {
  intptr_t gate = 0;
  int result = game_gate_take(dir.c_str(), timeoutMs, &gate);
  if (result == 1) game_gate_release(gate);
  return result;
}

class DirectoryGate : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    other = dir + "/other";
    ASSERT_TRUE(fs::create_directory(other));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir, other;
};

TEST_F(DirectoryGate, ExcludesWhileHeldAndPassesOnWhenLetGo) {
  Holder holder(dir);
  ASSERT_EQ(holder.Taken(), 1);
  struct Case {
    const char *what;
    int timeoutMs;
    int expected;
  } const whileHeld[] = {
      {"no wait", 0, 0},
      {"a short wait", 50, 0},
      {"a second short wait after one given up", 50, 0},
  };
  for (const Case &c : whileHeld) EXPECT_EQ(TakeAndGiveBack(dir, c.timeoutMs), c.expected) << c.what;
  EXPECT_EQ(TakeAndGiveBack(other, 0), 1) << "another directory's gate is free";
  holder.LetGo();
  /* The takers that gave up above left nothing held. */
  EXPECT_EQ(TakeAndGiveBack(dir, 5000), 1);
  EXPECT_EQ(TakeAndGiveBack(dir, 0), 1);
}

TEST_F(DirectoryGate, AWaitingTakerGetsItWhenTheHolderLetsGo) {
  Holder holder(dir);
  ASSERT_EQ(holder.Taken(), 1);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.LetGo();
  });
  EXPECT_EQ(TakeAndGiveBack(dir, 20000), 1);
  release.join();
}

TEST_F(DirectoryGate, ADirectoryThatIsNotThereHasNone) {
  EXPECT_EQ(TakeAndGiveBack(dir + "/missing", 0), -1);
}

} // namespace
