// The SQLite store's add_event_async: each event is called back after the commit that holds it, in
// the order handed over, a repeat as such, and none is dropped when the store closes at once; and
// its background checkpoints.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hub_store.h"

namespace {

struct Callback {
  HubStore *store;
  const HubScoreEvent *event;
  int result = -1;
  bool on_board = false;  // the event's score on its board when called back: it was committed
};

bool board_holds(HubStore *store, const HubScoreEvent &e) {
  std::vector<HubRank> board;
  if (store->ops->leaderboard(store, e.game, e.mode, &board) != HUB_STORE_DONE) return false;
  for (const HubRank &rank : board)
    if (rank.player == e.player && rank.score == e.score) return true;
  return false;
}

void called_back(void *token, int result) {
  Callback *c = static_cast<Callback *>(token);
  c->result = result;
  c->on_board = board_holds(c->store, *c->event);
}

HubScoreEvent event(char id, const char *player, int64_t score) {
  return {std::string(64, id), "hollox", "Async BBS", player, "daily", score, 1700000000};
}

}  // namespace

TEST(HubStoreAsync, CalledBackAfterItsCommitAlsoWhenClosedAtOnce) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "hub_store_async";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string db = "sqlite:" + (dir / "hub.sqlite3").string();
  std::string error;
  HubStore *store = hub_store_open(db, true, &error);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_NE(store->ops->add_event_async, nullptr);
  const HubScoreEvent events[] = {event('a', "Ann", 10), event('b', "Bob", 20), event('a', "Ann", 10)};
  const std::string body = "{}";
  std::vector<Callback> callbacks;
  for (const HubScoreEvent &e : events) callbacks.push_back({store, &e});
  for (Callback &c : callbacks) store->ops->add_event_async(store, *c.event, body, called_back, &c);
  hub_store_close(store);  // stores what was handed over before it returns

  const int expected[] = {HUB_STORE_DONE, HUB_STORE_DONE, HUB_STORE_EXISTS};
  for (size_t i = 0; i < callbacks.size(); i++) {
    EXPECT_EQ(callbacks[i].result, expected[i]) << "event " << i;
    EXPECT_TRUE(callbacks[i].on_board) << "event " << i;
  }
  store = hub_store_open(db, false, &error);
  ASSERT_NE(store, nullptr) << error;
  std::vector<HubRank> board;
  EXPECT_EQ(store->ops->leaderboard(store, "hollox", "daily", &board), HUB_STORE_DONE);
  EXPECT_EQ(board.size(), 2u);
  hub_store_close(store);
  std::filesystem::remove_all(dir);
}

namespace {

/* The events held by the database file alone, without its write-ahead log: a copy of the file is
   read, so that the open store's log is left out. -1 while the copy cannot be read. */
long events_in_file_alone(const std::filesystem::path &file, const std::filesystem::path &copy) {
  std::error_code ec;
  std::filesystem::remove(copy, ec);
  std::filesystem::remove(copy.string() + "-wal", ec);
  if (!std::filesystem::copy_file(file, copy, ec)) return -1;
  sqlite3 *db = nullptr;
  long count = -1;
  sqlite3_stmt *q = nullptr;
  if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM events", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
    count = (long)sqlite3_column_int64(q, 0);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return count;
}

}  // namespace

// The log is copied back into the database file in the background while the hub runs, not left to
// grow until a commit has to do it.
TEST(HubStoreAsync, CommittedEventsReachTheDatabaseFileWhileOpen) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "hub_store_checkpoint";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "hub.sqlite3";
  std::string error;
  HubStore *store = hub_store_open("sqlite:" + file.string(), true, &error);
  ASSERT_NE(store, nullptr) << error;
  const HubScoreEvent events[] = {event('c', "Cy", 30), event('d', "Di", 40), event('e', "Ed", 50)};
  for (const HubScoreEvent &e : events) ASSERT_EQ(store->ops->add_event(store, e, "{}"), HUB_STORE_DONE);
  long in_file = -1;
  for (int tries = 0; tries < 50 && in_file != 3; tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    in_file = events_in_file_alone(file, dir / "copy.sqlite3");
  }
  EXPECT_EQ(in_file, 3) << "the events stayed in the write-ahead log";
  hub_store_close(store);
  std::filesystem::remove_all(dir);
}
