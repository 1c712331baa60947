/*
** Story campaigns played to their end through the local host: won in a regular month (with the
** "CAMPAIGN COMPLETE" screen) and on an October day (without it), and lost to a trap. The keys are
** the scripts worked out from each month's seeded draws, typed ahead as a caller would; the end
** screen, the score files and the lobby afterwards are checked.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamescripts.h"
#include "gamevisit.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

class Story : public GameVisit {
protected:
  /* From the lobby into the story, up to the introduction's continue prompt. */
  void StartStory() {
    ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY"));
  }

  /* The end screen's texts, the one score line and outbox line, and the way back to the lobby. */
  void ExpectSaved(const std::string &header, int nScore, int nStage, const std::string &date,
                   const std::string &dateLine) {
    ASSERT_TRUE(WaitText(9, 6, "FINAL SCORE: ")) << Dump();
    EXPECT_TRUE(Shows(1, 42, header)) << Dump();
    int nShownScore = -1, nShownStage = -1;
    ASSERT_NO_FATAL_FAILURE(ReadEndScreen(&nShownScore, &nShownStage));
    EXPECT_EQ(nShownScore, nScore);
    EXPECT_EQ(nShownStage, nStage);
    const std::string points = std::to_string(nScore);
    EXPECT_EQ(Data("story.tsv"), date + "\tJane\t" + points + "\t" + std::to_string(nStage) + "\t0\n");
    const std::string outbox = Data("interbbs-outbox.tsv");
    EXPECT_EQ(CountLines(outbox), 1) << outbox;
    EXPECT_EQ(outbox.rfind("hollox\t" + date + "\tJane\t" + points + "\tstory\t", 0), 0u) << outbox;
    EXPECT_NE(TestReadFile(game + "/highscores.asc").find(" 1. Jane"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, dateLine));
    ASSERT_NO_FATAL_FAILURE(Send("Q"));
    EXPECT_EQ(ErrorLevel(), 0) << host.output;
  }
};

TEST_F(Story, RegularMonthWonThroughAllEightStagesShowsCampaignComplete) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2027-01-15 12:00:00", "January 15, 2027"));
  ASSERT_NO_FATAL_FAILURE(StartStory());
  ASSERT_NO_FATAL_FAILURE(TypeScript(kJanuaryCampaign));
  ASSERT_TRUE(WaitText(1, 42, "CAMPAIGN COMPLETE")) << Dump();
  /* Every stage was played: each of the eight places headed a stage screen. */
  const std::string &raw = VtScreenRaw(screen);
  for (int stage = 1; stage <= 8; ++stage)
    EXPECT_NE(raw.find("STAGE " + std::to_string(stage) + "/8 SCORE"), std::string::npos) << stage;
  EXPECT_EQ(raw.find("THE GUARDIANS WIN"), std::string::npos);
  EXPECT_TRUE(WaitText(23, 4, "[C] CONTINUE     [Q] BACK TO LOBBY")) << Dump();
  EXPECT_FALSE(fs::exists(game + "/data/story.tsv")) << "saved only after the ending is read";
  ASSERT_NO_FATAL_FAILURE(Send("c"));
  ASSERT_NO_FATAL_FAILURE(ExpectSaved("THE NIGHT IS YOURS", kJanuaryCampaignScore, 8, "20270115",
                                      "January 15, 2027"));
}

TEST_F(Story, OctoberWonGoesFromTheLastGuardianStraightToTheEndScreen) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2026-10-15 12:00:00", "October 15, 2026"));
  ASSERT_NO_FATAL_FAILURE(StartStory());
  EXPECT_TRUE(WaitText(13, 4, "HOLLOX: THE HARVEST HAS BEGUN.")) << Dump();
  ASSERT_NO_FATAL_FAILURE(TypeScript(kOctoberCampaign));
  ASSERT_NO_FATAL_FAILURE(ExpectSaved("THE NIGHT IS YOURS", kOctoberCampaignScore, 8, "20261015",
                                      "October 15, 2026"));
  const std::string &raw = VtScreenRaw(screen);
  EXPECT_EQ(raw.find("CAMPAIGN COMPLETE"), std::string::npos);
  EXPECT_EQ(raw.find("HALLOWEEN - THE THIRTEENTH BELL"), std::string::npos);
}

/*
** The first stage, its trunk and its guardian as the caller's terminal shows them, in a regular
** month and in October: the clue wrapped whole beside the art, the month's words for health,
** money and the attack, whole trunk offers and fight line, and a status line that leaves column 46
** (the gap before the art) empty.
*/
TEST_F(Story, FirstStageShowsWholeTextsInTheMonthsWords) {
  struct Case {
    const char *when, *dateLine;
    std::vector<std::string> clueRows;
    const char *gauge, *status, *offer1, *offer4, *actions, *actionsRest;
  } cases[] = {
      {"2026-03-15 12:00:00", "March 15, 2026",
       {"Copper Crow guards the next seal. Break", "the vault and return the first rain."}, "HEALTH",
       "STAGE 1/8 SCORE 0 TOKENS 20 KEYS 0 CLUES 0", "[1] TOKEN BURST     7 tokens (18 damage)",
       "[4] FIELD TONIC     8 tokens (+25 health)", "[1] STRIKE [2] THROW TOKEN [3] DODGE", ""},
      {"2026-10-15 12:00:00", "October 15, 2026", {"Rotten vines conceal a buried lantern."}, "SANITY",
       "STAGE 1/8 SCORE 0 CANDY 20 KEYS 0 CLUES 0", "[1] CANDY BOMB      7 candy   (18 damage)",
       "[4] HOLY CIDER      8 candy  (+25 sanity)", "[1] CARVE (12) [2] THROW CANDY (18) [3]", "DODGE"},
  };
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.when);
    if (!first) {
      ASSERT_NO_FATAL_FAILURE(UseGameDirectory(dir + "/october")); /* a new caller again */
    }
    first = false;
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(c.when, c.dateLine));
    ASSERT_NO_FATAL_FAILURE(StartStory());
    ASSERT_NO_FATAL_FAILURE(SendAndWait("c", 22, 3, "STAGE 1/8"));
    ASSERT_TRUE(WaitText(10, 3, "[3] TRUNK")) << Dump();
    for (size_t i = 0; i < c.clueRows.size(); ++i) EXPECT_EQ(SideText(5 + (int)i), c.clueRows[i]) << Dump();
    EXPECT_EQ(SideText(5 + (int)c.clueRows.size()), "") << "the clue ends here";
    EXPECT_EQ(SideText(9), "[1] EXPLORE    [2] PUZZLE") << "the menu is left whole";
    EXPECT_EQ(VtScreenText(screen, 18, 3, 6), c.gauge) << Dump();
    EXPECT_EQ(VtScreenText(screen, 22, 3, 43), c.status + std::string(43 - strlen(c.status), ' ')) << Dump();
    EXPECT_EQ(VtScreenText(screen, 22, 46, 1), " ") << "nothing of the status line from column 46\n" << Dump();

    ASSERT_NO_FATAL_FAILURE(SendAndWait("3", 16, 3, "[C] LEAVE TRUNK"));
    EXPECT_EQ(SideText(7), c.offer1) << Dump();
    EXPECT_EQ(SideText(10), c.offer4) << Dump();
    ASSERT_NO_FATAL_FAILURE(SendAndWait("c", 10, 3, "[3] TRUNK"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("4", 12, 3, "[4] SPECIAL"));
    EXPECT_EQ(SideText(10), c.actions) << Dump();
    EXPECT_EQ(SideText(11), c.actionsRest) << Dump();
    EXPECT_EQ(SideText(12), "[4] SPECIAL (supply) [5] TAUNT (+stamina)") << Dump();
    ASSERT_NO_FATAL_FAILURE(SendAndWait("q", 19, 3, c.dateLine));
    ASSERT_NO_FATAL_FAILURE(EndVisit());
  }
}

/*
** February 2026's first two searches are traps. Seven wrong seal answers leave 16 health; the
** two traps take the rest, and the defeat is saved at stage 1 without a fight.
*/
TEST_F(Story, DefeatByATrapIsSavedAtTheStageReached) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby("2026-02-01 12:00:00", "February 01, 2026"));
  ASSERT_NO_FATAL_FAILURE(StartStory());
  std::string keys = "c";
  for (int i = 0; i < 7; ++i) keys += "2xc";
  ASSERT_NO_FATAL_FAILURE(TypeScript(keys + "1c"));
  ASSERT_TRUE(WaitText(22, 3, "STAGE 1/8 SCORE 0")) << Dump();
  EXPECT_NE(VtScreenText(screen, 22, 3).find(" KEYS 0"), std::string::npos) << Dump();
  ASSERT_NO_FATAL_FAILURE(Send("1"));
  ASSERT_TRUE(WaitText(5, 3, "YOU SEARCH THE DARKNESS")) << Dump();
  ASSERT_NO_FATAL_FAILURE(Send("c"));
  ASSERT_NO_FATAL_FAILURE(ExpectSaved("THE GUARDIANS WIN", 0, 1, "20260201", "February 01, 2026"));
  EXPECT_EQ(VtScreenRaw(screen).find("[4] SPECIAL"), std::string::npos) << "no guardian was fought";
}

} // namespace
