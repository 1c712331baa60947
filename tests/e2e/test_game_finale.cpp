/*
** Halloween night through the local host: the October campaign won on 31 October leads into the
** three-step finale, and each way through it ends on its own end screen with its own saved score.
** The campaign reaches the finale with 14 health, no ward lantern and no clue.
*/
#include <gtest/gtest.h>

#include <string>

#include "gamescripts.h"
#include "gamevisit.h"
#include "vtscreen.h"

namespace {

struct tFinaleCase {
  const char *name;
  const char *keys;   /* from the thirteenth bell on */
  const char *header; /* of the end screen */
  int score;
  int steps; /* finale screens shown: 1 bell, 2 flame, 3 dawn */
};

const tFinaleCase kFinales[] = {
    /* Climb (+350, -12), protect the candle (+800), dawn (+1000): the night is won. */
    {"ClimbProtectDawn", "11c", "THE NIGHT IS YOURS", kHalloweenCampaignScore + 2150, 3},
    /* The lantern without a lantern or two clues costs 20: the survivor falls, scored at once. */
    {"LanternWithoutLanternFalls", "2", "THE GUARDIANS WIN", kHalloweenCampaignScore, 1},
    /* Climb (2 health left), then throw the candle away (-15): falls at the second step. */
    {"ClimbThenThrowFalls", "12", "THE GUARDIANS WIN", kHalloweenCampaignScore + 350 + 200, 2},
    /* A quit inside the finale still saves what the run has. */
    {"QuitAtTheBell", "q", "THE NIGHT IS YOURS", kHalloweenCampaignScore, 1},
};

/* The lobby's date row on Halloween night. */
const char kHalloweenLobby[] = "HALLOWEEN: FINAL BOSS, EXTRA DAMAGE!";

class Finale : public GameVisit, public ::testing::WithParamInterface<tFinaleCase> {};

TEST_P(Finale, EachWayThroughTheNightIsSavedWithItsScore) {
  const tFinaleCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2026-10-31 12:00:00", kHalloweenLobby));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  ASSERT_NO_FATAL_FAILURE(TypeScript(kOctoberCampaign));
  ASSERT_TRUE(WaitText(1, 42, "HALLOWEEN - THE THIRTEENTH BELL")) << Dump();
  ASSERT_TRUE(WaitText(15, 3, "[2] LIGHT THE WARD LANTERN")) << Dump();
  EXPECT_TRUE(Shows(13, 3, "[1] CLIMB THE STEEPLE")) << Dump();
  ASSERT_NO_FATAL_FAILURE(TypeScript(c.keys));
  ASSERT_TRUE(WaitText(9, 6, "FINAL SCORE: ")) << Dump();
  EXPECT_TRUE(Shows(1, 42, c.header)) << Dump();
  int nScore = -1, nStage = -1;
  ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nScore, &nStage));
  EXPECT_EQ(nScore, c.score);
  EXPECT_EQ(nStage, 8);
  EXPECT_EQ(Data("story.tsv"), "20261031\tJane\t" + std::to_string(c.score) + "\t8\t0\n");

  const std::string &raw = VtScreenRaw(screen);
  EXPECT_EQ(raw.find("HALLOWEEN - THE LAST FLAME") != std::string::npos, c.steps >= 2);
  EXPECT_EQ(raw.find("HALLOWEEN - DAWN BREAKS") != std::string::npos, c.steps >= 3);
  EXPECT_EQ(raw.find("CAMPAIGN COMPLETE"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, kHalloweenLobby));
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

INSTANTIATE_TEST_SUITE_P(HalloweenNight, Finale, ::testing::ValuesIn(kFinales),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
