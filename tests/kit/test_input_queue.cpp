/*
** The input event queue on its own, without a session: capacity, the lost-key bell, reservations,
** all-or-none adds, the activity time, and a producer thread racing the reader.
*/
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "ODGetIn.h"
#include "ODInQue.h"
#include "doorkit.h"

static std::atomic<int> nBells{0};
static void CountBell(void) { ++nBells; }

static tODInputEvent Key(uint8_t btKey, int32_t bRemote = 0) {
  tODInputEvent event = {EVENT_CHARACTER, bRemote, btKey};
  return event;
}

static uint64_t NowMs(void) {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class InputQueue : public ::testing::Test {
protected:
  void SetUp() override {
    pfODInQueueBell = CountBell;
    nBells = 0;
    od_control.local_sound_off = 0;
  }
  void TearDown() override {
    for (tODInQueueHandle h : handles) ODInQueueFree(h);
    od_control.local_sound_off = 0;
  }
  tODInQueueHandle Make(int nSize) {
    tODInQueueHandle h = nullptr;
    EXPECT_EQ(ODInQueueAlloc(&h, nSize), kODQSuccess);
    if (h != nullptr) handles.push_back(h);
    return h;
  }
  std::vector<tODInQueueHandle> handles;
};

TEST_F(InputQueue, RefusesSizesBelowTwo) {
  for (int nSize : {-3, 0, 1}) {
    tODInQueueHandle h = nullptr;
    EXPECT_EQ(ODInQueueAlloc(&h, nSize), kODQInvalidCall) << nSize;
    EXPECT_EQ(h, nullptr);
  }
}

/* N slots hold N-1 events; the N-th add is refused with the bell; the ring wraps cleanly. */
TEST_F(InputQueue, HoldsOneLessThanItsSizeAndKeepsOrderAcrossWraps) {
  for (int nSize : {2, 3, 7, 256}) {
    tODInQueueHandle h = Make(nSize);
    ASSERT_NE(h, nullptr);
    int nNext = 0, nTaken = 0;
    for (int nRound = 0; nRound < 3; ++nRound) {
      nBells = 0;
      for (int i = 0; i < nSize - 1; ++i) {
        tODInputEvent event = Key((uint8_t)(nNext++));
        ASSERT_EQ(ODInQueueAddEvent(h, &event), kODQSuccess) << nSize << " add " << i;
      }
      tODInputEvent extra = Key(0xEE);
      EXPECT_EQ(ODInQueueAddEvent(h, &extra), kODQNoRoom) << nSize;
      EXPECT_EQ(nBells, 1) << nSize;
      EXPECT_TRUE(ODInQueueWaiting(h));
      for (int i = 0; i < nSize - 1; ++i) {
        tODInputEvent out = Key(0xFF);
        ASSERT_EQ(ODInQueueGetNextEvent(h, &out, 0), kODQSuccess) << nSize;
        EXPECT_EQ(out.chKeyPress, (uint8_t)(nTaken++)) << nSize;
      }
      EXPECT_FALSE(ODInQueueWaiting(h));
      tODInputEvent none;
      EXPECT_EQ(ODInQueueGetNextEvent(h, &none, 0), kODQTimeout);
    }
  }
}

TEST_F(InputQueue, LocalSoundOffSilencesTheBell) {
  tODInQueueHandle h = Make(2);
  tODInputEvent event = Key('a');
  ASSERT_EQ(ODInQueueAddEvent(h, &event), kODQSuccess);
  od_control.local_sound_off = 1;
  EXPECT_EQ(ODInQueueAddEvent(h, &event), kODQNoRoom);
  EXPECT_EQ(nBells, 0);
}

/*
** Every add moves the activity time, a refused one and a committed reservation (how the caller's
** bytes arrive) included; the inactivity check depends on it.
*/
TEST_F(InputQueue, EveryAddMovesTheActivityTime) {
  tODInQueueHandle hAccepted = Make(4), hRefused = Make(2), hCommitted = Make(4), hReset = Make(4);
  tODInputEvent event = Key('k', 1);
  ASSERT_EQ(ODInQueueAddEvent(hRefused, &event), kODQSuccess);
  ASSERT_EQ(ODInQueueReserveEvent(hCommitted), kODQSuccess);
  time_t nCreated = ODInQueueGetLastActivity(hAccepted);
  EXPECT_GE(nCreated, time(nullptr) - 1);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  time_t nBefore = time(nullptr);
  ASSERT_GT(nBefore, nCreated);

  EXPECT_EQ(ODInQueueAddEvent(hAccepted, &event), kODQSuccess);
  EXPECT_EQ(ODInQueueAddEvent(hRefused, &event), kODQNoRoom);
  EXPECT_EQ(ODInQueueCommitReservedEvent(hCommitted, &event), kODQSuccess);
  ODInQueueResetLastActivity(hReset);
  for (tODInQueueHandle h : {hAccepted, hRefused, hCommitted, hReset})
    EXPECT_GE(ODInQueueGetLastActivity(h), nBefore);
}

/* A reserved slot is taken for every other producer until it is committed or withdrawn. */
TEST_F(InputQueue, ReservationsHoldSlots) {
  tODInQueueHandle h = Make(4); /* three usable slots */
  tODInputEvent event = Key('a');
  EXPECT_EQ(ODInQueueCommitReservedEvent(h, &event), kODQInvalidCall);
  EXPECT_FALSE(ODInQueueWaiting(h));

  for (int i = 0; i < 3; ++i) ASSERT_EQ(ODInQueueReserveEvent(h), kODQSuccess);
  EXPECT_EQ(ODInQueueReserveEvent(h), kODQNoRoom);
  EXPECT_EQ(ODInQueueAddEvent(h, &event), kODQNoRoom);
  EXPECT_EQ(nBells, 1);
  EXPECT_FALSE(ODInQueueWaiting(h));

  ODInQueueCancelReservedEvent(h);
  EXPECT_EQ(ODInQueueAddEvent(h, &event), kODQSuccess); /* the withdrawn slot is free again */
  for (uint8_t b : {'b', 'c'}) {
    tODInputEvent committed = Key(b, 1);
    EXPECT_EQ(ODInQueueCommitReservedEvent(h, &committed), kODQSuccess);
  }
  tODInputEvent late = Key('d');
  EXPECT_EQ(ODInQueueCommitReservedEvent(h, &late), kODQInvalidCall);

  std::string got;
  tODInputEvent out;
  while (ODInQueueGetNextEvent(h, &out, 0) == kODQSuccess) got += (char)out.chKeyPress;
  EXPECT_EQ(got, "abc");
}

/* Several events go in together or not at all, so a local 0 + scan code pair is never split. */
TEST_F(InputQueue, AddEventsIsAllOrNone) {
  tODInQueueHandle h = Make(5); /* four usable slots */
  tODInputEvent three[3] = {Key('1'), Key('2'), Key('3')};
  ASSERT_EQ(ODInQueueAddEvents(h, three, 3), kODQSuccess);
  tODInputEvent arrow[2] = {Key(0), Key(OD_KEY_UP)};
  EXPECT_EQ(ODInQueueAddEvents(h, arrow, 2), kODQNoRoom);
  EXPECT_EQ(nBells, 1);
  EXPECT_EQ(ODInQueueAddEvents(h, arrow + 1, 1), kODQSuccess);

  ASSERT_EQ(ODInQueueReserveEvent(h), kODQNoRoom); /* all four used */
  std::string got;
  tODInputEvent out;
  while (ODInQueueGetNextEvent(h, &out, 0) == kODQSuccess) got += (char)out.chKeyPress;
  EXPECT_EQ(got, std::string("123") + (char)OD_KEY_UP);

  /* With one slot promised, a pair fits only while two more are free. */
  ASSERT_EQ(ODInQueueReserveEvent(h), kODQSuccess);
  ASSERT_EQ(ODInQueueAddEvents(h, three, 2), kODQSuccess);
  EXPECT_EQ(ODInQueueAddEvents(h, arrow, 2), kODQNoRoom);
}

TEST_F(InputQueue, EmptyDropsEverythingAndLeavesTheRingUsable) {
  tODInQueueHandle h = Make(4);
  tODInputEvent event = Key('x');
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ODInQueueAddEvent(h, &event), kODQSuccess);
  ODInQueueEmpty(h);
  EXPECT_FALSE(ODInQueueWaiting(h));
  tODInputEvent out;
  EXPECT_EQ(ODInQueueGetNextEvent(h, &out, 0), kODQTimeout);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ODInQueueAddEvent(h, &event), kODQSuccess);
  EXPECT_EQ(ODInQueueAddEvent(h, &event), kODQNoRoom);
}

/* A wait runs its time-out, and a key added meanwhile from another thread ends it early. */
TEST_F(InputQueue, WaitEndsByTimeOutOrByAKeyFromAnotherThread) {
  tODInQueueHandle h = Make(8);
  tODInputEvent out;
  uint64_t nStart = NowMs();
  EXPECT_EQ(ODInQueueGetNextEvent(h, &out, 300), kODQTimeout);
  uint64_t nTook = NowMs() - nStart;
  EXPECT_GE(nTook, 250u);
  EXPECT_LT(nTook, 2000u);

  std::thread producer([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tODInputEvent event = Key('q');
    ODInQueueAddEvent(h, &event);
  });
  nStart = NowMs();
  int nResult = ODInQueueGetNextEvent(h, &out, 10000);
  nTook = NowMs() - nStart;
  producer.join();
  EXPECT_EQ(nResult, kODQSuccess);
  EXPECT_EQ(out.chKeyPress, 'q');
  EXPECT_GE(nTook, 200u);
  EXPECT_LT(nTook, 2000u);
}

/*
** The local window's thread adds keys (single ones and 0 + scan code pairs) into a small ring that
** is full most of the time, while the main thread takes them: nothing is lost or reordered.
*/
TEST_F(InputQueue, ProducerThreadLosesNothingAndKeepsOrder) {
  tODInQueueHandle h = Make(8);
  constexpr int kCount = 20000;
  std::thread producer([h] {
    int i = 0;
    while (i < kCount) {
      tODInputEvent events[2] = {Key((uint8_t)(i & 0xFF)), Key((uint8_t)((i + 1) & 0xFF))};
      int n = (i % 5 == 0 && i + 1 < kCount) ? 2 : 1;
      if (ODInQueueAddEvents(h, events, n) == kODQSuccess)
        i += n;
      else
        std::this_thread::yield(); /* full: the reader is behind */
    }
  });
  int nReceived = 0, nMisordered = 0;
  while (nReceived < kCount) {
    tODInputEvent out;
    if (ODInQueueGetNextEvent(h, &out, 5000) != kODQSuccess) break;
    if (out.chKeyPress != (uint8_t)(nReceived & 0xFF) || out.bFromRemote != 0) ++nMisordered;
    ++nReceived;
  }
  producer.join();
  EXPECT_EQ(nReceived, kCount);
  EXPECT_EQ(nMisordered, 0);
  EXPECT_FALSE(ODInQueueWaiting(h));
}
