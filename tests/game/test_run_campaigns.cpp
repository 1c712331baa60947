/*
** Whole story campaigns won by a CARVER in process: on an October day other than the 31st (the
** Halloween night script meets the same draws; the guardians strike 5 softer and pay 350 less, and
** no finale follows) and in a regular month, whose victory shows "CAMPAIGN COMPLETE" first.
*/
#include <gtest/gtest.h>

#include "gameenv.h"
#include "gamescripts.h"
#include "runfixture.h"

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionKeep));

constexpr campaign_case kCampaigns[] = {
    {"MidOctober", 2026, 9, 15, kOctoberCampaign, "c", kOctoberCampaignScore, kOctoberCampaignHealth,
     kOctoberCampaignCoins, 8, 0, 0},
    {"January", 2027, 0, 15, kJanuaryCampaign, "cc", kJanuaryCampaignScore, kJanuaryCampaignHealth,
     kJanuaryCampaignCoins, 16, 8, 1},
};

TEST_P(Campaign, WonAndSaved) { PlayAndCheck(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Run, Campaign, ::testing::ValuesIn(kCampaigns),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
