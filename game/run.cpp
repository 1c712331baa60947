/*
** run.cpp - the story run: start values, the month's introduction, eight stages with their field
** actions and guardian fights, the Halloween-night finale and the hand-over to the score store.
**
** A quit never saves a score. A hang-up the game notices closes the run as if the campaign had
** been finished, so the score earned so far is kept.
*/
#include "run.h"

#include <cstdio>

#include "art.h"
#include "calendar.h"
#include "combat.h"
#include "daily.h"
#include "doorkit.h"
#include "exitsave.h"
#include "field.h"
#include "keyinput.h"
#include "puzzle.h"
#include "scores.h"
#include "screen.h"
#include "state.h"
#include "story.h"

namespace hollox {

/* How a run ends. */
enum run_outcome { kOutcomeQuit, kOutcomeDefeat, kOutcomeVictory };

static_assert(sizeof season_wording{}.trunk_offers / sizeof(const char *) == kTrunkOffers);

static int is_october(void) { return season_index == kOctober; }

/* A waiting key, folded to upper case; 0 or kNoKey when the caller is gone. */
static int read_key_folded(void) {
  if (!od_carrier()) return 0;
  return game_key_upper(kKeyWaitForever);
}

/* The month seed, the night flag, and every field of the run state at its class start value. */
void run_start_state(void) {
  run_state.Halloween_mode = season_is_halloween_night();
  run_state.armor_upgrade = 0;
  run_state.blade_upgrade = 0;
  run_state.lantern_upgrade = 0;
  for (int i = 0; i < kStageCount; ++i) {
    run_state.puzzle_solved[i] = 0;
    run_state.exploration_count[i] = 0;
  }
  run_state.hp = run_state.player_class == kWarden ? 120 : 100;
  run_state.energy = run_state.player_class == kScout ? 115 : 100;
  run_state.coins = run_state.player_class == kAlchemist ? 32 : 20;
  run_state.clues = run_state.player_class == kMedium ? 1 : 0;
  run_state.weapon = 0;
  run_state.score = 0;
  run_state.shield = 0;
  run_state.keys = 0;
  run_state.rounds = 0;
  run_state.level = 0;
}

/* The story's own start: the month's seed, then the shared start values. */
static void run_reset(void) {
  uint32_t seed = (uint32_t)(season_year * 100 + season_index + 1);
  seasonal_rng_state = seed == 0 ? 1 : seed;
  run_state.in_adventure = 1;
  run_state.quit_requested = 0;
  run_start_state();
}

/* Clears the six-character cells left of the creature where the pumpkin flickers. */
static void blank_pumpkin_cells(void) {
  for (int row = 4; row <= 6; ++row) put(38, row, 8, "      ");
}

/* The October introduction: the night begins, and seven frames of the pumpkin coming alive. */
static void october_intro(void) {
  header("THE NIGHT IT BEGAN");
  put(4, 5, 14, "You buy a pumpkin. Maybe two.");
  put(4, 6, 14, "The farmer avoids your eyes.");
  put(4, 8, 7, "The sky turns black. Radio dies.");
  put(4, 9, 7, "Something scratches the back seat.");
  play_tune("MFT90O3L8C.P8G.C");
  for (int f = 0; f < 7 && od_carrier(); ++f) {
    if (f % 3 == 0) {
      hollox_art(46, 4, f / 3);
      blank_pumpkin_cells();
    } else if (f == 1 || f == 4) {
      blank_pumpkin_cells();
    } else {
      put(38, 4, 15, "     \xDB");
      put(40, 5, 14, "\xDC\xDB\xDB");
      put(41, 6, 15, "\xDB\xDF");
    }
    od_sleep((uint32_t)(170 + 40 * f));
  }
  blank_pumpkin_cells();
  put(4, 13, 12, "HOLLOX: THE HARVEST HAS BEGUN.");
  put(4, 17, 11, "Doors lock. Headlights die.");
  put(4, 18, 11, "The nightmare begins.");
  waitc();
}

/* The introduction of a regular month: title, story, picture and goal. */
static void month_intro(void) {
  const season_record *pSeason = &seasons[season_index];
  header(pSeason->title);
  prose_story(5, pSeason->intro, kProseNarrow);
  seasonal_draw(47, 0);
  prose(14, 11, pSeason->goal, kProseNarrow);
  waitc();
}

/* The stage screen; the menu is spaced more narrowly once a field action has been taken. */
static void stage_screen(int first) {
  scene(stage_clues[run_state.level]);
  if (first) {
    put(3, 9, 15, "[1] EXPLORE    [2] PUZZLE");
    put(3, 10, 15, "[3] TRUNK      [4] BOSS   [Q] QUIT");
  } else {
    put(3, 9, 15, "[1] EXPLORE  [2] PUZZLE");
    put(3, 10, 15, "[3] TRUNK    [4] BOSS  [Q] QUIT");
  }
}

/* Up to three searches a stage; the rules decide, the screen shows the stage's discovery. */
void explore(void) {
  int outcome = search_roll(&run_state);
  if (outcome == kSearchExhausted) {
    scene("THE AREA HAS BEEN SEARCHED THOROUGHLY.");
    put(3, 12, 14, "Nothing else remains here.");
    waitc();
  } else {
    play_tune("MFT105O3L16C.P16<G");
    play_tune(outcome == kSearchTrap ? "MFT120O3L16C<G>C" : "MFT130O4L8E.G.C");
  }
  scene("YOU SEARCH THE DARKNESS. SOMETHING MOVES.");
  prose(12, 14, stage_discoveries[run_state.level], kProseWide);
  put(3, 15, 11, "[C] CONTINUE");
  waitc();
}

/* The trunk's offers and the purse line. */
static void trunk_screen(void) {
  scene("TRUNK SUPPLIES - PREPARE YOUR NEXT MOVE");
  const season_wording *pWords = season_words();
  for (int i = 0; i < kTrunkOffers; ++i) put(3, 7 + i, i < 4 ? 15 : 10, pWords->trunk_offers[i]);
  put(3, 16, 11, "[C] LEAVE TRUNK");
  char purse[64];
  snprintf(purse, sizeof purse, "%s: %d", pWords->money, run_state.coins);
  put(3, 14, 14, purse);
}

/* The supplies shop. Q here only closes the trunk; what cannot be paid changes nothing. */
void trunk(void) {
  while (!run_state.quit_requested && od_carrier()) {
    trunk_screen();
    int key = read_key_folded();
    if (key == 'C' || key == 'Q' || key == kEscapeKey) {
      run_state.quit_requested = 0;
      return;
    }
    if (key >= '1' && key <= '7') {
      int offer = key - '1';
      if (trunk_buy(&run_state, offer))
        play_tune(trunk_offers[offer].effect == kTrunkTonic ? "MFT195O5L32GEC" : "MFT175O4L16CEG");
    }
  }
}

/* One stage's menu until the caller fights, quits, falls or hangs up; 1 when "4" was pressed. */
static int stage_menu(void) {
  stage_screen(1);
  while (run_state.hp > 0 && !run_state.quit_requested && od_carrier()) {
    int key = game_key_upper(kKeyWaitForever);
    if (key == '4') return 1;
    if (key == 'Q' || key == kEscapeKey) {
      run_state.quit_requested = 1;
    } else if (key == '1' || key == '2' || key == '3') {
      if (key == '1')
        explore();
      else if (key == '2')
        puzzle();
      else
        trunk();
      stage_screen(0);
    }
  }
  return 0;
}

/* The outcome due before a stage starts, or -1 when the stage is to be played. */
static int stage_gate(void) {
  if (run_state.hp <= 0) return run_state.quit_requested ? kOutcomeQuit : kOutcomeDefeat;
  if (run_state.quit_requested) return kOutcomeQuit;
  if (!od_carrier()) return kOutcomeVictory; /* closed as finished so the score is kept */
  return -1;
}

/* The eight stages; returns how the run ends. */
static run_outcome play_stages(void) {
  for (int s = 0; s < kStageCount; ++s) {
    int gate = stage_gate();
    if (gate >= 0) return (run_outcome)gate;
    run_state.level = s;
    play_tune("MFT100O3L8C<G>C");
    int fight = stage_menu();
    if ((fight || !od_carrier()) && run_state.hp > 0 && !run_state.quit_requested) {
      combat();
      if (run_state.hp > 0 && !run_state.quit_requested)
        story_recover(&run_state);
    }
  }
  if (run_state.quit_requested) return kOutcomeQuit;
  return run_state.hp <= 0 ? kOutcomeDefeat : kOutcomeVictory;
}

/* The tune of a finale step's outcome; none for a quit. */
static void finale_tune(int outcome) {
  static const char *const kTunes[] = {
      nullptr,           "MFT120O3L16C<G>C", "MFT130O4L8E.G.C",
      "MFT85O2L8C.P8C", "MFT145O4L8CEG>C<E", "MFT120O3L16C<G>C",
  };
  if (kTunes[outcome] != nullptr) play_tune(kTunes[outcome]);
}

/* After a step: 1 when the night goes on, 0 when the run goes to its score at once. */
static int finale_goes_on(int outcome) { return outcome != kFinaleQuit && run_state.hp > 0; }

/* The finale's three screens; every step may end the night early. */
int halloween_finale(void) {
  header("HALLOWEEN - THE THIRTEENTH BELL");
  play_tune("MFT75O2L4C.P8<G");
  hollox_art(47, 4, 2);
  prose(6, 12,
        "The town clock strikes thirteen. Hollox's shadow escapes the shattered throne and climbs "
        "the church steeple.",
        kProseNarrow);
  put(3, 13, 14, "[1] CLIMB THE STEEPLE");
  put(3, 15, 11, "[2] LIGHT THE WARD LANTERN");
  int outcome = finale_bell(&run_state, read_key_folded());
  finale_tune(outcome);
  if (!finale_goes_on(outcome)) return 0;

  header("HALLOWEEN - THE LAST FLAME");
  play_tune("MFT90O3L8G.C.E");
  prose(6, 7,
        "The last candle in town flickers. The ghosts beg you to save it before the harvest "
        "consumes every name in the graveyard.",
        kProseNarrow);
  put(3, 13, 11, "[1] PROTECT THE CANDLE");
  put(3, 15, 11, "[2] THROW IT INTO THE DARK");
  outcome = finale_flame(&run_state, read_key_folded());
  finale_tune(outcome);
  if (!finale_goes_on(outcome)) return 0;

  header("HALLOWEEN - DAWN BREAKS");
  play_tune("MFT145O4L8CEG>C<E");
  prose(8, 10,
        "The bell falls silent. The first sunrise of November breaks through the black clouds. "
        "The surviving pumpkins turn to ordinary ash.",
        kProseNarrow);
  finale_dawn(&run_state);
  waitc();
  return !run_state.quit_requested && run_state.hp > 0;
}

/* The score store takes the result; its screen reports how the save went. */
static void save_and_show(void) {
  exit_save_run_settled();
  int status = score_save(kRunStory);
  score_result_screen(status);
}

/* The end of a campaign that was won (or closed by a hang-up). */
static void campaign_victory(void) {
  if (run_state.Halloween_mode && !halloween_finale()) {
    save_and_show();
    return;
  }
  explosion(0);
  if (!is_october()) {
    header("CAMPAIGN COMPLETE");
    seasonal_draw(47, 0);
    prose_story(7, seasons[season_index].ending, kProseNarrow);
    waitc();
  }
  save_and_show();
}

void run_story(void) {
  run_reset();
  exit_save_run_started(kRunStory);
  if (is_october())
    october_intro();
  else
    month_intro();
  run_outcome outcome = play_stages();
  if (outcome == kOutcomeVictory) {
    campaign_victory();
  } else if (outcome == kOutcomeDefeat) {
    explosion(1);
    save_and_show();
  }
  exit_save_run_settled();
  run_state.quit_requested = 0;
  run_state.in_adventure = 0;
}

void run(int mode) {
  season_bind();
  if (mode == kRunDaily)
    daily_run();
  else
    run_story();
}

} // namespace hollox
