/*
** The daily challenge over a real socket session. The date is fixed with season_bind_time and the
** daily seeds itself from the day stamp, so the same date always gives the same run.
**
** A scripted caller runs inside the kit's kernel pass (on the main thread, so it may read the
** kit's screen model): each step waits until its screen is complete, may look at it, then types.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calendar.h"
#include "daily.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "scores.h"
#include "scriptedcaller.h"
#include "state.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

const char kProfile[] = "data/profile-0123456789abcdef.tsv";

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));

/* ---- the caller's screen ---- */

/*
** Rows first to last between column 3 and the art panel, the non-empty ones joined by one blank:
** wrapped prose.
*/
std::string Paragraph(int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line = ScreenText(row, 3, 41);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

/* ---- the scripted caller ---- */

/* What the finishing step answers, once per drawing: fight rounds, prompts, the finale's choices. */
constexpr caller_answer kAnswers[] = {
    {"[4] SPECIAL", "115"},
    {kCallerPrompt, "c"},
    {"[2] LIGHT THE WARD LANTERN", "1"},
    {"[2] THROW IT INTO THE DARK", "1"},
};
constexpr int kAnswerCount = (int)(sizeof kAnswers / sizeof kAnswers[0]);

/* Runs body (a game function) against the script; 1 when every marked step was used. */
int Script(std::vector<caller_step> steps, const std::function<void()> &body) {
  return CallerRun(std::move(steps), body, 20);
}

caller_step AtIntro(std::string keys, std::function<void()> check = {}) {
  return {5, 3, "DAILY NIGHTMARE: ONE BOSS. ONE SHOT.", std::move(keys), std::move(check), true};
}
caller_step AtRoutes(const char *last_line, std::string keys, std::function<void()> check = {}) {
  return {15, 3, last_line, std::move(keys), std::move(check)};
}
caller_step AtResult(const char *title, std::string keys, std::function<void()> check = {}) {
  return {5, 3, title, std::move(keys), std::move(check), true};
}
caller_step Finish(void) { return CallerFinish(kAnswers, kAnswerCount); }

/* ---- dates and files ---- */

std::string ReadFile(const std::string &path) {
  std::ifstream in(path); /* text mode: the game writes its lines in text mode */
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Marker(int stamp) {
  return "data/profile-0123456789abcdef-" + std::to_string(stamp) + ".running";
}

/* Each test plays in a game directory of its own, with a writable "data". */
class Daily : public ::testing::Test {
protected:
  void SetUp() override {
    std::string dir = TestKitTempDir();
    ASSERT_FALSE(dir.empty());
    fs::current_path(dir);
    fs::create_directory("data");
    storage_ok = 1;
    sound_enabled = 0; /* the kit's screen model would show music sequences as text */
    run_state.quit_requested = 0;
    run_state.in_adventure = 0;
    daily_reserved = 0;
    daily_reservation[0] = '\0';
    snprintf(profile_path, sizeof profile_path, "%s", kProfile);
    snprintf(run_state.player, sizeof run_state.player, "%s", "TESTER");
    run_state.player_class = kCarver;
    od_clear_keybuffer();
  }
};

} // namespace

/*
** Start values by day of month and class, the 31 October night, the day-stamp seed, the intro
** screen, and a quit there: nothing recorded, the marker gone, the day still playable.
*/
TEST_F(Daily, StartValuesIntroAndQuitGivesTheDayBack) {
  struct {
    int month, day, cls, stamp;
    int level, coins, hp, armor, blade, clues, energy;
  } const kRows[] = {
      {0, 1, 0, 2026000, 3, 15, 82, 0, 0, 0, 100},   /* odd day keeps the class stamina */
      {2, 14, 3, 2026072, 2, 12, 82, 0, 0, 0, 100},  /* day mod 7 = 0; even day, SCOUT 100 */
      {2, 14, 0, 2026072, 2, 12, 82, 0, 0, 0, 85},   /* even day, others 85 */
      {5, 26, 3, 2026176, 1, 27, 82, 0, 0, 0, 65},   /* day mod 13 = 0: 65 for every class */
      {10, 22, 2, 2026325, 2, 25, 86, 0, 0, 0, 85},  /* day mod 11 = 0; ALCHEMIST coins replaced */
      {1, 12, 4, 2026042, 7, 27, 86, 2, 3, 1, 85},   /* armour and blade days; MEDIUM's clue */
      {6, 20, 4, 2026200, 4, 30, 78, 0, 3, 2, 85},   /* day mod 5 = 0 adds a clue */
      {7, 17, 1, 2026228, 2, 21, 86, 0, 2, 0, 100},  /* day mod 17 = 0; WARDEN's 120 replaced */
      {8, 21, 0, 2026263, 7, 12, 70, 2, 0, 0, 100},  /* day mod 7 = 0 and mod 3 = 0 */
      {9, 10, 0, 2026282, 5, 21, 78, 0, 0, 1, 85},   /* October, not the night */
      {9, 31, 3, 2026303, 7, 9, 65, 19, 0, 0, 115},  /* the final-guardian night, armoured */
  };
  for (const auto &row : kRows) {
    SCOPED_TRACE("month " + std::to_string(row.month + 1) + " day " + std::to_string(row.day));
    season_bind_time(TestDay2026(row.month, row.day));
    run_state.player_class = row.cls;
    run_state.weapon = run_state.score = run_state.keys = run_state.rounds =
        run_state.lantern_upgrade = 5; /* leftovers of an earlier run */
    std::string day_line = "DAY " + std::string(row.day < 10 ? "0" : "") + std::to_string(row.day) +
                           ": " +
                           (row.month == 9 ? daily_chapters[row.day - 1] : places[(row.day - 1) % 8]);
    int outcome = -1;
    ASSERT_TRUE(Script({AtIntro("q",
                                [&] {
                                  ExpectLine(10, 3, 14, day_line);
                                  ExpectLine(12, 3, 11, "A new dated mission every day: a");
                                  EXPECT_TRUE(fs::is_directory(Marker(row.stamp)));
                                  EXPECT_EQ(daily_reserved, 1);
                                })},
                       [&] { outcome = daily_run(); }));
    EXPECT_EQ(outcome, kDailyQuit);
    EXPECT_EQ(seasonal_rng_state, (uint32_t)row.stamp);
    EXPECT_EQ(run_state.level, row.level);
    EXPECT_EQ(run_state.coins, row.coins);
    EXPECT_EQ(run_state.hp, row.hp);
    EXPECT_EQ(run_state.armor_upgrade, row.armor);
    EXPECT_EQ(run_state.blade_upgrade, row.blade);
    EXPECT_EQ(run_state.clues, row.clues);
    EXPECT_EQ(run_state.energy, row.energy);
    EXPECT_EQ(run_state.Halloween_mode, row.day == 31 ? 1 : 0);
    EXPECT_EQ(run_state.weapon + run_state.score + run_state.keys + run_state.rounds +
                  run_state.lantern_upgrade,
              0);
    EXPECT_FALSE(fs::exists(Marker(row.stamp)));
    EXPECT_EQ(daily_reserved, 0);
    EXPECT_STREQ(daily_reservation, "");
    EXPECT_EQ(run_state.in_adventure, 0);
    EXPECT_EQ(run_state.quit_requested, 0);
    EXPECT_FALSE(fs::exists("data/daily-lock.tsv"));
    EXPECT_FALSE(fs::exists("data/daily.tsv"));
  }
}

/* The mission of the day: its screens and the five shortcut outcomes and the safer route. */
TEST_F(Daily, StoryRoutesAndOutcomes) {
  struct {
    int month, day;
    const char *keys;
    const char *title;     /* the mission screen */
    const char *text;      /* its wrapped text from row 7 */
    const char *choice;    /* row 12 */
    const char *result;    /* the result screen's title */
    const char *after;     /* its text from row 9 */
    int hp0, energy0;
    int hp, energy, coins, keys_, blade, clues, score;
  } const kRows[] = {
      /* October: o = (13k + 7) mod 5 */
      {9, 1, "x31", "THE CANDY TAX",
       "A skeletal collector demands candy or your shadow. Choose what to surrender.",
       "[1] PAY THE TOLL", "THE HARVEST ANSWERS YOUR CHOICE", "The collector counts your coins twice.",
       90, 10, 90, -4, 10, 1, 0, 0, 140},
      {9, 2, "1", "WHISPERS IN THE HAY",
       "The hay speaks with your mother's voice. Follow it or burn the stalks.",
       "[1] FOLLOW THE VOICE", "THE HARVEST ANSWERS YOUR CHOICE", "The hay whispers your true name.",
       90, 50, 90, 50, 22, 0, 0, 0, 100},
      {9, 3, "1", "MIDNIGHT MILE",
       "The mile marker changes each time you blink. The road demands a toll.", "[1] CROSS THE MILE",
       "THE HARVEST ANSWERS YOUR CHOICE", "The road opens beneath your boots.", 90, 50, 90, 50, 10, 0,
       2, 0, 120},
      {9, 4, "1", "WITCHES' RECEIPT",
       "A witch presents an unpaid receipt. The ink is your own handwriting.", "[1] SIGN THE BILL",
       "THE HARVEST ANSWERS YOUR CHOICE", "The witch stamps your soul PAID.", 90, 50, 80, 50, 10, 0, 0,
       0, 160},
      {9, 5, "1", "THE SCARECROW'S EYES",
       "Every scarecrow has your eyes. One of them is still blinking.", "[1] FACE THE EYES",
       "THE HARVEST ANSWERS YOUR CHOICE", "One scarecrow turns to face the moon.", 90, 50, 90, 50, 10,
       0, 0, 1, 110},
      {9, 11, "2", "THE EMPTY PORCH",
       "The empty porch rocks by itself. Someone whispers: 'Come home.'", "[1] ENTER THE PORCH",
       "YOU TAKE THE LONG WAY", "You walk past the porch. Its rocking chair finally falls still.",
       97, 96, 100, 100, 10, 0, 0, 0, 25},
      {9, 31, "2", "ALL HALLOWS' EVE",
       "At midnight, Hollox demands the last light. The whole town goes dark.",
       "[1] CHALLENGE HOLLOX", "YOU TAKE THE LONG WAY",
       "You guard a small flame until the town bells ring again.", 50, 40, 56, 48, 10, 0, 0, 0, 25},
      /* other months: o = (D + month index + year) mod 5; omen ((D - 1) / 4 + month index) mod 8 */
      {0, 1, "1", "MISSION 01: FROSTBOUND STATION",
       "A trail of footprints ends at a locked gate. Rebuild the clock and thaw the town.",
       "[1] FOLLOW THE DANGEROUS SHORTCUT", "THE SHORTCUT HAS A PRICE",
       "You reach a hidden cache. The seal opens, but the guardian knows you are coming.", 90, 50, 90,
       36, 10, 1, 0, 0, 140},
      {11, 8, "1", nullptr, nullptr, "[1] FOLLOW THE DANGEROUS SHORTCUT", "THE SHORTCUT HAS A PRICE",
       nullptr, 90, 50, 90, 50, 22, 0, 0, 0, 100},
      {6, 29, "1", nullptr, nullptr, "[1] FOLLOW THE DANGEROUS SHORTCUT", "THE SHORTCUT HAS A PRICE",
       nullptr, 90, 50, 80, 50, 10, 0, 0, 0, 160},
      {4, 13, "1", nullptr, nullptr, "[1] FOLLOW THE DANGEROUS SHORTCUT", "THE SHORTCUT HAS A PRICE",
       nullptr, 90, 50, 90, 50, 10, 0, 2, 0, 120},
      {2, 6, "1", "MISSION 06: THE MOSS COURT",
       "A missing key hangs beyond a broken bridge. Break the vault and return the first rain.",
       "[1] FOLLOW THE DANGEROUS SHORTCUT", "THE SHORTCUT HAS A PRICE", nullptr, 90, 50, 90, 50, 10,
       0, 0, 1, 110},
      {3, 20, "2", "MISSION 20: THE WILLOW MAZE",
       "Your reflection points toward a secret passage. Rescue the fair from the nesting storm.",
       "[1] FOLLOW THE DANGEROUS SHORTCUT", "THE PATIENT PATH",
       "You arrive rested and ready. The sealed path leads to today's guardian.", 97, 96, 100, 100,
       10, 0, 0, 0, 25},
  };
  for (const auto &row : kRows) {
    SCOPED_TRACE("month " + std::to_string(row.month + 1) + " day " + std::to_string(row.day));
    season_bind_time(TestDay2026(row.month, row.day));
    run_state.level = 0;
    run_state.hp = row.hp0;
    run_state.energy = row.energy0;
    run_state.coins = 10;
    run_state.keys = run_state.blade_upgrade = run_state.clues = run_state.score = 0;
    bool october = row.month == 9;
    ASSERT_TRUE(Script(
        {AtRoutes(october ? "[2] TAKE A SAFER ROUTE" : "[2] TAKE THE SAFER ROUTE", row.keys,
                  [&] {
                    if (row.title != nullptr) ExpectLine(5, 3, 7, row.title);
                    if (row.text != nullptr) {
                      EXPECT_EQ(Paragraph(7, 11), row.text);
                    }
                    EXPECT_EQ(AttrAt(7, 3), 14);
                    ExpectLine(12, 3, 11, row.choice);
                    EXPECT_EQ(AttrAt(15, 3), 11);
                  }),
         AtResult(row.result, "c",
                  [&] {
                    if (row.after != nullptr) {
                      EXPECT_EQ(Paragraph(9, 16), row.after);
                    }
                  })},
        [&] { daily_story(row.day); }));
    EXPECT_EQ(run_state.quit_requested, 0);
    EXPECT_EQ(run_state.hp, row.hp);
    EXPECT_EQ(run_state.energy, row.energy);
    EXPECT_EQ(run_state.coins, row.coins);
    EXPECT_EQ(run_state.keys, row.keys_);
    EXPECT_EQ(run_state.blade_upgrade, row.blade);
    EXPECT_EQ(run_state.clues, row.clues);
    EXPECT_EQ(run_state.score, row.score);
  }
}

/* Q or Escape at the route menu leaves with nothing changed. */
TEST_F(Daily, StoryQuit) {
  for (const char *key : {"q", "Q", "\x1b"}) {
    season_bind_time(TestDay2026(9, 7));
    run_state.hp = 90;
    run_state.score = 0;
    ASSERT_TRUE(Script({AtRoutes("[2] TAKE A SAFER ROUTE", key)}, [] { daily_story(7); }));
    EXPECT_EQ(run_state.quit_requested, 1);
    EXPECT_EQ(run_state.hp, 90);
    EXPECT_EQ(run_state.score, 0);
    run_state.quit_requested = 0;
  }
}

/* The shadows' offer: one key, whatever it is. */
TEST_F(Daily, ShadowChoice) {
  struct {
    int month;
    const char *key;
    int hp0, hp, coins, quit;
  } const kRows[] = {
      {9, "1", 80, 73, 18, 0}, {0, "1", 80, 73, 18, 0}, {0, "2", 80, 92, 10, 0},
      {0, "2", 95, 100, 10, 0}, {0, "x", 80, 80, 10, 0}, {9, "q", 80, 80, 10, 1},
      {0, "\x1b", 80, 80, 10, 1},
  };
  for (const auto &row : kRows) {
    season_bind_time(TestDay2026(row.month, 4));
    run_state.level = 0;
    run_state.hp = row.hp0;
    run_state.coins = 10;
    run_state.quit_requested = 0;
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), row.key), 1);
    daily_shadow_choice();
    ExpectLine(5, 3, 7, "THE SHADOWS OFFER A CHOICE");
    ExpectLine(10, 3, 14,
               row.month == 9 ? "[1] SEARCH FOR CANDY [2] REST" : "[1] SEARCH FOR TOKENS [2] REST");
    EXPECT_EQ(run_state.hp, row.hp) << row.key;
    EXPECT_EQ(run_state.coins, row.coins) << row.key;
    EXPECT_EQ(run_state.quit_requested, row.quit) << row.key;
  }
  run_state.quit_requested = 0;
}

/* Played today, running elsewhere, no profile or no storage: the unavailable screen, no change. */
TEST_F(Daily, UnavailableScreen) {
  const int kStamp = 2026035; /* 5 February */
  struct {
    const char *why;
    const char *lock_file;
    bool marker, no_profile, no_storage;
  } const kRows[] = {
      {"played", "data/profile-other.tsv\t2026035\ndata/profile-0123456789abcdef.tsv\t2026035\n",
       false, false, false},
      {"running", nullptr, true, false, false},
      {"no profile", nullptr, false, true, false},
      {"no storage", nullptr, false, false, true},
  };
  for (const auto &row : kRows) {
    SCOPED_TRACE(row.why);
    fs::remove_all(Marker(kStamp));
    fs::remove("data/daily-lock.tsv");
    if (row.lock_file != nullptr) TestKitWriteFile("data/daily-lock.tsv", row.lock_file);
    if (row.marker) fs::create_directory(Marker(kStamp));
    if (row.no_profile) profile_path[0] = '\0';
    if (row.no_storage) storage_ok = 0;
    season_bind_time(TestDay2026(1, 5));
    seasonal_rng_state = 7;
    ASSERT_EQ(TestSocketSendText(TestKitPeer(), "c"), 1);
    EXPECT_EQ(daily_run(), kDailyUnavailable);
    ExpectLine(1, 42, 14, "DAILY UNAVAILABLE");
    ExpectLine(7, 4, 14, "Already played or running. Return tomorrow.");
    EXPECT_EQ(ScreenRest(7, 4), "Already played or running. Return tomorrow.");
    ExpectLine(10, 4, 11, "Story mode is always available.");
    ExpectLine(23, 4, 7, "[C] CONTINUE     [Q] RETURN TO BBS");
    EXPECT_EQ(run_state.in_adventure, 0);
    EXPECT_EQ(daily_reserved, 0);
    EXPECT_EQ(fs::exists(Marker(kStamp)), row.marker); /* someone else's marker is left alone */
    EXPECT_EQ(ReadFile("data/daily-lock.tsv"), row.lock_file != nullptr ? row.lock_file : "");
    EXPECT_EQ(seasonal_rng_state, (uint32_t)kStamp);
    snprintf(profile_path, sizeof profile_path, "%s", kProfile);
    storage_ok = 1;
  }
}

/* Another caller's line, or this caller's line of another day, leaves today open. */
TEST_F(Daily, OtherLinesDoNotBlock) {
  TestKitWriteFile("data/daily-lock.tsv",
            "data/profile-other.tsv\t2026035\ndata/profile-0123456789abcdef.tsv\t2026034\n");
  season_bind_time(TestDay2026(1, 5));
  int outcome = -1;
  ASSERT_TRUE(Script({AtIntro("q")}, [&] { outcome = daily_run(); }));
  EXPECT_EQ(outcome, kDailyQuit);
}

/*
** Whole dailies to the save: a shadow day and a seal day. The attempt is recorded in the daily
** table and the lock file, the marker goes, and a second start the same day is unavailable; the
** next day is open again.
*/
TEST_F(Daily, FinishedDailyIsRecordedAndBlocksTheDay) {
  struct {
    int month, day, stamp;
    std::vector<caller_step> steps;
  } const kRows[] = {
      {0, 1, 2026000,
       {AtIntro("c"), AtRoutes("[2] TAKE THE SAFER ROUTE", "2"), AtResult("THE PATIENT PATH", "c"),
        {10, 3, "[1] SEARCH FOR TOKENS [2] REST", "2", {}}, Finish()}},
      {4, 2, 2026121,
       {AtIntro("c"), AtRoutes("[2] TAKE THE SAFER ROUTE", "1"),
        AtResult("THE SHORTCUT HAS A PRICE", "c"), {16, 3, "CHOOSE 1 / 2 / 3", "1", {}},
        Finish()}},
      {9, 31, 2026303,
       {AtIntro("c"), AtRoutes("[2] TAKE A SAFER ROUTE", "2"), AtResult("YOU TAKE THE LONG WAY", "c"),
        {10, 3, "[1] SEARCH FOR CANDY [2] REST", "1", {}}, Finish()}},
  };
  for (const auto &row : kRows) {
    SCOPED_TRACE("month " + std::to_string(row.month + 1) + " day " + std::to_string(row.day));
    season_bind_time(TestDay2026(row.month, row.day));
    int outcome = -1;
    ASSERT_TRUE(Script(row.steps, [&] { outcome = daily_run(); }));
    ASSERT_TRUE(outcome == kDailyVictory || outcome == kDailyDefeat) << outcome;
    /* Only a won Halloween night goes through the finale before the save. */
    EXPECT_EQ(CallerTranscript().find("HALLOWEEN - THE THIRTEENTH BELL") != std::string::npos,
              row.day == 31 && outcome == kDailyVictory);
    EXPECT_EQ(ScreenRest(1, 42), outcome == kDailyVictory ? "THE NIGHT IS YOURS" : "THE GUARDIANS WIN");
    char final_line[80];
    snprintf(final_line, sizeof final_line, "FINAL SCORE: %d    BOSS REACHED: %d/8",
             run_state.score, run_state.level + 1);
    ExpectLine(9, 6, 14, std::string(final_line).substr(0, 38));
    ExpectLine(12, 6, 11, "Your score was saved. The harvest r");
    EXPECT_EQ(run_state.in_adventure, 0);
    EXPECT_EQ(run_state.quit_requested, 0);

    static score_record records[kScoreListMax];
    ASSERT_EQ(read_scores(records, 1), 1);
    EXPECT_EQ(records[0].score, run_state.score);
    EXPECT_EQ(records[0].stage, run_state.level + 1);
    EXPECT_EQ(records[0].mode, 1);
    EXPECT_STREQ(records[0].name, "TESTER");
    EXPECT_EQ(ReadFile("data/daily-lock.tsv"),
              std::string(kProfile) + "\t" + std::to_string(row.stamp) + "\n");
    EXPECT_FALSE(fs::exists(Marker(row.stamp)));
    EXPECT_EQ(daily_reserved, 0);

    ASSERT_EQ(TestSocketSendText(TestKitPeer(), "c"), 1);
    EXPECT_EQ(daily_run(), kDailyUnavailable);
    ExpectLine(1, 42, 14, "DAILY UNAVAILABLE");

    season_bind_time(TestDay2026(row.month, row.day + 1));
    outcome = -1;
    ASSERT_TRUE(Script({AtIntro("q")}, [&] { outcome = daily_run(); }));
    EXPECT_EQ(outcome, kDailyQuit);
    fs::remove("data/daily-lock.tsv");
    fs::remove("data/daily.tsv");
  }
}

/*
** The attempt rule: a quit before the first choice gives the day back; once a route is chosen a
** quit uses the day (every draw follows the date, so a second try would replay the same fight).
** The day's lock line is written, no score; a second daily the same day is unavailable.
*/
TEST_F(Daily, AQuitAfterTheFirstChoiceUsesTheDay) {
  const caller_step shadow_quit = {10, 3, "[1] SEARCH FOR TOKENS [2] REST", "q", {}};
  const caller_step fight_quit = {12, 3, "[4] SPECIAL", "q", {}};
  struct {
    const char *what;
    std::vector<caller_step> steps;
    bool used;
  } const kRows[] = {
      {"at the introduction", {AtIntro("q")}, false},
      {"at the route menu", {AtIntro("c"), AtRoutes("[2] TAKE THE SAFER ROUTE", "q")}, false},
      {"after the safer route",
       {AtIntro("c"), AtRoutes("[2] TAKE THE SAFER ROUTE", "2"), AtResult("THE PATIENT PATH", "q")},
       true},
      {"at the shadows' offer",
       {AtIntro("c"), AtRoutes("[2] TAKE THE SAFER ROUTE", "1"),
        AtResult("THE SHORTCUT HAS A PRICE", "c"), shadow_quit},
       true},
      {"in the fight",
       {AtIntro("c"), AtRoutes("[2] TAKE THE SAFER ROUTE", "2"), AtResult("THE PATIENT PATH", "c"),
        {10, 3, "[1] SEARCH FOR TOKENS [2] REST", "2", {}}, fight_quit},
       true},
  };
  const int kStamp = 2026000; /* 1 January, a shadow day */
  for (const auto &row : kRows) {
    SCOPED_TRACE(row.what);
    fs::remove("data/daily-lock.tsv");
    season_bind_time(TestDay2026(0, 1));
    int outcome = -1;
    ASSERT_TRUE(Script(row.steps, [&] { outcome = daily_run(); }));
    EXPECT_EQ(outcome, kDailyQuit);
    EXPECT_EQ(run_state.quit_requested, 0);
    EXPECT_FALSE(fs::exists(Marker(kStamp)));
    EXPECT_EQ(daily_reserved, 0);
    EXPECT_FALSE(fs::exists("data/daily.tsv")) << "a quit is never scored";
    EXPECT_EQ(ReadFile("data/daily-lock.tsv"),
              row.used ? std::string(kProfile) + "\t" + std::to_string(kStamp) + "\n" : "");
    if (row.used) {
      ASSERT_EQ(TestSocketSendText(TestKitPeer(), "c"), 1);
      EXPECT_EQ(daily_run(), kDailyUnavailable);
      ExpectLine(1, 42, 14, "DAILY UNAVAILABLE");
    } else {
      outcome = -1;
      ASSERT_TRUE(Script({AtIntro("q")}, [&] { outcome = daily_run(); }));
      EXPECT_EQ(outcome, kDailyQuit) << "the day was given back";
    }
  }
}
