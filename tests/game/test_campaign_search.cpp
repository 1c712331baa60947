/*
** The winning-script search, proved by the game: for a regular month where plain play loses at the
** last guardian, another regular month, an October day and Halloween night, the script found is
** played through the story in process and must win with exactly the values the search expects.
*/
#include <gtest/gtest.h>

#include "campaignsearch.h"
#include "daily.h"
#include "gameenv.h"
#include "runfixture.h"

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionKeep));

/* Only the name and the day are given; the rest comes from the search. */
constexpr campaign_case kDays[] = {
    {"December", 2026, 11, 21, nullptr, nullptr, 0, 0, 0, 0, 0, 1},
    {"July", 2027, 6, 4, nullptr, nullptr, 0, 0, 0, 0, 0, 1},
    {"MidOctober", 2026, 9, 15, nullptr, nullptr, 0, 0, 0, 0, 0, 0},
    {"HalloweenNight", 2026, 9, 31, nullptr, nullptr, 0, 0, 0, 0, 0, 0},
};

TEST_P(Campaign, SearchedScriptWins) {
  campaign_case c = GetParam();
  campaign_plan plan;
  ASSERT_EQ(CampaignSearch(TestNoonUtc(c.year, c.month, c.day), 0, &plan), 1);
  const std::string ending = plan.ending + "c";
  c.keys = plan.keys.c_str();
  c.ending_keys = ending.c_str();
  c.score = plan.score;
  c.hp = plan.hp;
  c.coins = plan.coins;
  c.keys_after = plan.keys_after;
  c.clues = plan.clues;
  PlayAndCheck(c);
  RecordProperty("script", plan.keys);
}

/*
** Halloween night's daily: a search over every key of every round finds a winning script for each
** class, and the game plays it (for the CARVER, whose strikes differ, and the SCOUT, whose stamina
** does) through the fight and the finale to a won night with the score and health the search
** expects. A careless caller (the shortcut, the candy search, then nothing but strikes) falls.
*/
TEST_F(Run, HalloweenNightsDailyIsWonBySearchedKeysAndLostCarelessly) {
  const time_t night = TestNoonUtc(2026, 9, 31);
  for (int cls = 0; cls < kClassCount; ++cls) {
    SCOPED_TRACE("class " + std::to_string(cls));
    daily_plan plan;
    ASSERT_EQ(DailySearch(night, cls, &plan), 1);
    if (cls != kCarver && cls != kScout) continue;
    struct {
      std::string keys;
      int outcome;
      const char *header;
    } const plays[] = {
        {plan.keys + "c", kDailyVictory, "THE NIGHT IS YOURS"},
        {"c1c1" + std::string(40, '1') + "c", kDailyDefeat, "THE GUARDIANS WIN"},
    };
    for (const auto &play : plays) {
      snprintf(profile_path, sizeof profile_path, "data/profile-%016x.tsv", (unsigned)(cls * 2 + play.outcome));
      season_bind_time(night);
      run_state.player_class = cls;
      od_clear_keybuffer();
      TestGameForgetSent();
      ASSERT_EQ(TestSocketSendText(TestKitPeer(), play.keys), 1);
      EXPECT_EQ(daily_run(), play.outcome) << play.keys;
      EXPECT_EQ(Text(1, 42, 80), play.header);
      EXPECT_EQ(TestGameSentContains("HALLOWEEN - DAWN BREAKS"), play.outcome == kDailyVictory);
      if (play.outcome == kDailyVictory) {
        EXPECT_EQ(run_state.score, plan.score);
        EXPECT_EQ(run_state.hp, plan.hp);
      }
    }
  }
  od_clear_keybuffer();
}

INSTANTIATE_TEST_SUITE_P(Search, Campaign, ::testing::ValuesIn(kDays),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
