/*
** The winning-script search, proved by the game: for a regular month where plain play loses at the
** last guardian, another regular month, an October day and Halloween night, the script found is
** played through the story in process and must win with exactly the values the search expects.
*/
#include <gtest/gtest.h>

#include "campaignsearch.h"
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

INSTANTIATE_TEST_SUITE_P(Search, Campaign, ::testing::ValuesIn(kDays),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
