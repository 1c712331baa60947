/*
** daily.cpp - the daily challenge: the once-a-day reservation, the dated start values, the
** mission of the day, the shadow choice or the seal, and the one guardian fight.
**
** The seed is the day stamp, so the same date gives the same draws everywhere. A quit before the
** mission's first choice gives the day back; after it, or at the end of an attempt won or lost,
** the day is recorded and blocked.
*/
#include "daily.h"

#include <cstdint>
#include <cstdio>

#include "art.h"
#include "calendar.h"
#include "combat.h"
#include "doorkit.h"
#include "exitsave.h"
#include "keyinput.h"
#include "puzzle.h"
#include "run.h"
#include "scores.h"
#include "screen.h"
#include "state.h"

namespace hollox {

// The two caps bound the rests, not the shortcut or the search for coins. kDayLineMax, kMissionMax
// and kOmenTextMax are buffer sizes including the terminator, while kDayLineShown is a count of
// visible characters and must stay below kDayLineMax.
enum {
  kHealthCap = 100,
  kEnergyCap = 100,
  kDayLineMax = 78,
  kDayLineShown = 41,
  kMissionMax = 80,
  kOmenTextMax = 256,
  kFinalGuardian = 7,
  kNightArmour = 19 /* Halloween night's guardian strikes 24-30; without it no play can win */
};

// Regular months only. regular_story moves to the next omen every four days and starts each month
// one entry further on, so a row must make sense with the goal of whichever month follows it.
const char *const omens[kOmenCount] = {
    "A trail of footprints ends at a locked gate.",
    "A messenger drops a sealed map and vanishes.",
    "The lights blink in a pattern you recognize.",
    "A missing key hangs beyond a broken bridge.",
    "The wind repeats a warning from yesterday.",
    "A hidden door opens beneath your feet.",
    "A rival offers a shortcut for a price.",
    "Your reflection points toward a secret passage.",
};

// Row 0 is 1 October. This table and the four October tables below are read with the same row from
// october_row, so a row moved in one must move in all of them.
const char *const daily_chapters[kDailyDays] = {
    "THE CANDY TAX",
    "WHISPERS IN THE HAY",
    "MIDNIGHT MILE",
    "WITCHES' RECEIPT",
    "THE SCARECROW'S EYES",
    "DEAD RADIO",
    "ROTTEN APPLES",
    "GHOST IN THE TRUNK",
    "THE BONE MARKET",
    "FIVE BLACK CATS",
    "THE EMPTY PORCH",
    "CORNFIELD SIGNAL",
    "THE MISSING FARMER",
    "CANDLE THIEF",
    "SALT IN THE WIND",
    "THE RUSTED GATE",
    "PUMPKIN FEVER",
    "THE CRYING WELL",
    "THE HEADLESS DRIVER",
    "HOLLOW FOOTSTEPS",
    "THE GRAVEYARD SHIFT",
    "FROSTBITE HARVEST",
    "THE BROKEN MIRROR",
    "THE LAST MATCH",
    "THE HUNGRY ROAD",
    "CROW'S JUDGMENT",
    "THE HAUNTED AUCTION",
    "THE CIDER CURSE",
    "THE LANTERN KEEPER",
    "THE BLACK HARVEST",
    "ALL HALLOWS' EVE",
};

// Label of key 1 in October. october_story puts "[1] " in front and formats it into kMissionMax
// bytes, so a longer text would be cut.
const char *const daily_decisions[kDailyDays] = {
    "PAY THE TOLL",
    "FOLLOW THE VOICE",
    "CROSS THE MILE",
    "SIGN THE BILL",
    "FACE THE EYES",
    "TUNE THE RADIO",
    "DIG THE ROOTS",
    "OPEN THE TRUNK",
    "BARGAIN FOR BONES",
    "CROSS THE CATS",
    "ENTER THE PORCH",
    "TRACE THE SIGNAL",
    "FIND THE FARMER",
    "CHASE THE THIEF",
    "BRAVE THE WIND",
    "UNLOCK THE GATE",
    "CURE THE FEVER",
    "ANSWER THE WELL",
    "TAKE THE RIDE",
    "STOP THE STEPS",
    "PUNCH THE CLOCK",
    "BREAK THE FROST",
    "FACE THE MIRROR",
    "STRIKE THE MATCH",
    "CROSS THE ROAD",
    "PLEAD YOUR CASE",
    "RAISE YOUR BID",
    "BREAK THE CURSE",
    "FOLLOW THE LIGHT",
    "REAP THE HARVEST",
    "CHALLENGE HOLLOX",
};

const char *const daily_events[kDailyDays] = {
    "A skeletal collector demands candy or your shadow. Choose what to surrender.",
    "The hay speaks with your mother's voice. Follow it or burn the stalks.",
    "The mile marker changes each time you blink. The road demands a toll.",
    "A witch presents an unpaid receipt. The ink is your own handwriting.",
    "Every scarecrow has your eyes. One of them is still blinking.",
    "A dead radio broadcasts tomorrow's obituary. Yours is first.",
    "Rotten apples tumble uphill. Something hungry is buried beneath the tree.",
    "A ghost pounds from inside your trunk. The lock is already open.",
    "The bone market sells second chances. The merchant only accepts memories.",
    "Five black cats block the path. The smallest has human teeth.",
    "The empty porch rocks by itself. Someone whispers: 'Come home.'",
    "A voice in the corn transmits coordinates to a grave with your name.",
    "The farmer's coat hangs in midair. His boots are walking away.",
    "Someone steals your last candle. Its flame continues burning in the rain.",
    "The wind tastes of salt. The dead are climbing out of the fields.",
    "The rusted gate is chained from the inside. Something wants out.",
    "A fever turns pumpkins into faces. Each one remembers you.",
    "A crying well promises a wish. The water below is warm and red.",
    "A headless driver offers a ride. The back seat is already occupied.",
    "Footsteps follow you, then stop whenever you stop breathing.",
    "The graveyard time clock punches your name into its ledger.",
    "Frost creeps across the harvest. A handprint appears inside your coat.",
    "A broken mirror shows a survivor who made a different choice.",
    "Your last match can light the road or reveal what stands behind you.",
    "The road opens its mouth. The white lane markers are teeth.",
    "A crow reads your sentence. The jury has already flown away.",
    "At the haunted auction, the highest bid is your remaining heartbeat.",
    "Cider bubbles in a black kettle. A reflection climbs out of it.",
    "The lantern keeper knows your name. His lamp contains a tiny sunrise.",
    "The black harvest arrives early. Every stalk bends toward your heart.",
    "At midnight, Hollox demands the last light. The whole town goes dark.",
};

// Shown after key 1. The text has no say in what the caller gains or loses: that comes from
// kShortcutOutcomes through a formula on the row number.
const char *const daily_results[kDailyDays] = {
    "The collector counts your coins twice.",
    "The hay whispers your true name.",
    "The road opens beneath your boots.",
    "The witch stamps your soul PAID.",
    "One scarecrow turns to face the moon.",
    "Your obituary vanishes from the dial.",
    "A black root uncurls around a token.",
    "The ghost slips into the rear seat.",
    "A bone merchant bows without a face.",
    "The smallest cat guards a silver key.",
    "A rocking chair stops without warning.",
    "The coordinates point to your own shadow.",
    "The farmer's boots run into the fog.",
    "A stolen flame burns blue in your hand.",
    "Salt seals a crack in the graveyard.",
    "The gate opens on an empty field.",
    "The pumpkin faces scream and go still.",
    "The well gives back a forgotten voice.",
    "The driver offers you his missing head.",
    "The footsteps continue without you.",
    "Your name burns away from the ledger.",
    "A frozen hand falls from your collar.",
    "The mirror shows one last escape.",
    "The match reveals a second silhouette.",
    "The road closes its teeth behind you.",
    "The crows scatter at your answer.",
    "The auctioneer accepts your final bid.",
    "The cider turns to harmless ash.",
    "A tiny sunrise escapes the lantern.",
    "The stalks bow before the black moon.",
    "The last light burns inside your chest.",
};

// Shown after key 2. Whatever the row says, the effect is the fixed one of daily_safer_rest.
const char *const daily_safe_results[kDailyDays] = {
    "You leave candy on the fence. The collector accepts the offering.",
    "You circle the hay. The voice fades when the sun reaches the field.",
    "You walk beside the mile markers until their numbers stop changing.",
    "You refuse the witch's ink and settle the bill with a candle.",
    "You lower your gaze. The scarecrows let you pass without a word.",
    "You turn off the radio. The obituary becomes only static.",
    "You skirt the orchard and find unspoiled fruit beside the fence.",
    "You leave the trunk closed and carry its knocking into the dawn.",
    "You decline the bone merchant's bargain and keep your memories.",
    "You wait for the cats to leave; one drops a silver bell.",
    "You walk past the porch. Its rocking chair finally falls still.",
    "You ignore the coordinates and follow the sound of the highway.",
    "You follow the farmer's footprints, not the floating coat.",
    "You shield your lantern and let the candle thief escape.",
    "You shelter behind the old mill until the salt wind passes.",
    "You reinforce the gate instead of breaking its ancient chain.",
    "You leave the infected pumpkins untouched and wash in the creek.",
    "You walk away from the well; the crying grows quieter.",
    "You wave the driver on and take the long road home.",
    "You count your own steps until the other footsteps disappear.",
    "You refuse the graveyard's shift and wait beyond its fence.",
    "You warm your hands beside a fire until the frost retreats.",
    "You cover the mirror and trust the choices you already made.",
    "You save your match and navigate by the pale stars.",
    "You find a bridge above the hungry road and cross safely.",
    "You bow to the crow and ask for a postponement.",
    "You leave the auction with your heartbeat and your pockets intact.",
    "You pour the cider into the earth and let the curse drain away.",
    "You follow the keeper from a distance until dawn.",
    "You hide among the stones while the harvest passes.",
    "You guard a small flame until the town bells ring again.",
};
/* What the dangerous shortcut does; the tune is heard in October only. */
struct shortcut_outcome {
  // Signed amounts that daily_shortcut adds to the run. The order of the members matters, because
  // the table below fills them by position.
  int coins, hp, energy, keys, blade, clues, score;
  const char *tune;
};

// Both stories reduce their index modulo 5, so adding or removing a row means changing that 5 in
// regular_story and october_story too.
static constexpr shortcut_outcome kShortcutOutcomes[5] = {
    {12, 0, 0, 0, 0, 0, 100, "MFT130O4L8E.G.C"},
    {0, -10, 0, 0, 0, 0, 160, "MFT120O3L16C<G>C"},
    {0, 0, -14, 1, 0, 0, 140, "MFT220O5L32G>C"}, /* stamina may go below 0 */
    {0, 0, 0, 0, 2, 0, 120, "MFT175O4L16CEG"},
    {0, 0, 0, 0, 0, 1, 110, "MFT220O5L32G>C"},
};

static int is_october(void) { return season_index == kOctober; }

// Only the upper end is limited; a negative amount would pass through without a floor. With a cap
// of 100, 96 + 6 gives 100 and 80 + 6 gives 86.
static int capped(int value, int amount, int cap) {
  return value + amount > cap ? cap : value + amount;
}

/* Index of day (1-31) in the October tables; days out of range wrap rather than overrun. */
static int october_row(int day) { return ((day - 1) % kDailyDays + kDailyDays) % kDailyDays; }

/* The place of stage ((day - 1) mod 8) + 1 of the live month. */
static const char *day_place(int day) {
  // The second modulo keeps the index at 0-7 for a day below 1, since % keeps the sign in C++: day
  // 0 gives -1, then 7. Day 9 is back at place 0.
  return places[((day - 1) % kStageCount + kStageCount) % kStageCount];
}

/* Seeds the generator with the day stamp, so every BBS draws the same numbers today. */
static void daily_seed(void) {
  // The stamp is year * 1000 + day of the year counted from 0, so 1 October 2026 seeds with
  // 2026273. Before a successful binding the stamp is 0, and 1 takes its place.
  uint32_t seed = (uint32_t)season_stamp;
  seasonal_rng_state = seed == 0 ? 1 : seed;
}

// Adjusts the state that run_start_state has just set up: fields without a matching rule keep its
// values, and clues and blade are partly added to. The rules run in order, so a later one wins
// over an earlier one.
void daily_start_values(void) {
  int d = season_day;
  // The guardian moves on by one each day within a month. On 1 October 2026 the sum is 9 + 1 +
  // 2026 = 2036, which leaves level 4.
  run_state.level = ((season_index + d + season_year) % kStageCount + kStageCount) % kStageCount;
  // Day 11 gives 3 * 4 + 22 = 34 coins, day 12 gives 3 * 5 + 12 = 27.
  run_state.coins = 3 * (d % 7) + (d % 11 == 0 ? 22 : 12);
  // Days divisible by 7 start from the lower base: day 21 gives 4 + 66 = 70, the least of a month,
  // while day 4 gives 16 + 78 = 94, the most. Both stay under kHealthCap.
  run_state.hp = 4 * (d % 5) + (d % 7 == 0 ? 66 : 78);
  if (d % 3 == 0) run_state.armor_upgrade = 2;
  if (d % 4 == 0) run_state.blade_upgrade = 3;
  if (d % 5 == 0) run_state.clues += 1;
  if (d % 2 == 0) run_state.energy = run_state.player_class == kScout ? 100 : 85;
  // Must follow the even-day rule: day 26 matches both and has to end at 65. Odd days other than
  // 13 keep the energy from run_start_state.
  if (d % 13 == 0) run_state.energy = 65;
  // Within a month this is day 17 alone, which misses the day-4 rule above, so the 2 is added to
  // the blade that run_start_state left.
  if (d % 17 == 0) run_state.blade_upgrade += 2;
  // Stays last, because it replaces what the date rules set. Day 31 would have 21 coins and 82
  // health; the night has 9 and 65. Energy and clues are not touched here.
  if (run_state.Halloween_mode) {
    play_tune("MFT100O3L8C.P8C.P8<G");
    run_state.level = kFinalGuardian;
    run_state.hp = 65;
    run_state.coins = 9;
    run_state.armor_upgrade = kNightArmour;
    run_state.blade_upgrade = 0;
  }
}

/* The introduction: what the daily is, and the day's chapter or place. */
static void daily_intro(int day) {
  scene("DAILY NIGHTMARE: ONE BOSS. ONE SHOT.");
  char line[kDayLineMax];
  snprintf(line, sizeof line, "DAY %02d: %s", day,
           is_october() ? daily_chapters[october_row(day)] : day_place(day));
  // Cuts the line to 41 characters, so from column 3 it ends at column 43 at the latest. With a
  // shorter text the extra terminator lands behind the first one, still inside the buffer.
  line[kDayLineShown] = '\0';
  put(3, 10, 14, line);
  prose(12, 11,
        "A new dated mission every day: a guardian, supplies, hazards and choices. The UTC date "
        "sets the challenge across all BBSes.",
        kProseNarrow);
  waitc();
}

/* Set once the caller has chosen a route: from then on a quit uses up the day. */
static int daily_route_chosen = 0;

/* Waits for "1" or "2"; 0 after a quit (Q or Escape sets it), a pending quit or a hang-up. */
static int read_route(void) {
  for (;;) {
    // Tested before every read, so neither a quit already pending nor a lost caller leads to
    // another endless wait. Other keys simply come round to here again.
    if (run_state.quit_requested || !od_carrier()) return 0;
    int key = game_key_upper(kKeyWaitForever);
    if (key == '1' || key == '2') {
      // Set before the choice takes effect, so a quit on the very next screen already costs the
      // day.
      daily_route_chosen = 1;
      return key;
    }
    if (key == 'Q' || key == kEscapeKey) {
      // The route flag stays 0 here, which is how daily_give_back knows that the day can be
      // released.
      run_state.quit_requested = 1;
      return 0;
    }
  }
}

// Works on the record it is given and draws nothing; the story shows the screen. Health 96 and
// energy 85 become 100 and 93.
void daily_safer_rest(run_state_record *pRun) {
  pRun->hp = capped(pRun->hp, 6, kHealthCap);
  pRun->energy = capped(pRun->energy, 8, kEnergyCap);
  pRun->score += 25;
}

// The outcome must be 0-4, as it indexes the table unchecked. Amounts are added without caps or
// floors, unlike the safer rest.
void daily_shortcut(run_state_record *pRun, int outcome) {
  const shortcut_outcome *pOutcome = &kShortcutOutcomes[outcome];
  pRun->coins += pOutcome->coins;
  pRun->hp += pOutcome->hp;
  pRun->energy += pOutcome->energy;
  pRun->keys += pOutcome->keys;
  pRun->blade_upgrade += pOutcome->blade;
  pRun->clues += pOutcome->clues;
  pRun->score += pOutcome->score;
}

/* The regular months' mission: an omen, the month's goal, a shortcut or the safer route. */
static void regular_story(int day) {
  char title[kMissionMax];
  snprintf(title, sizeof title, "MISSION %02d: %s", day, day_place(day));
  scene(title);
  char text[kOmenTextMax];
  // The division holds an omen for four days. On 10 March it is 9 / 4 = 2, plus month index 2, so
  // omen 4; days 9 to 12 share it.
  int omen = (((day - 1) / 4 + season_index) % kOmenCount + kOmenCount) % kOmenCount;
  snprintf(text, sizeof text, "%s %s", omens[omen], seasons[season_index].goal);
  prose(7, 14, text, kProseNarrow);
  put(3, 12, 11, "[1] FOLLOW THE DANGEROUS SHORTCUT");
  put(3, 15, 11, "[2] TAKE THE SAFER ROUTE");
  // A 0 matches neither branch below: the run stays unchanged, no result screen appears, and
  // daily_play looks at the quit flag afterwards.
  int key = read_route();
  if (key == '2') {
    daily_safer_rest(&run_state);
    scene("THE PATIENT PATH");
    prose(9, 11, "You arrive rested and ready. The sealed path leads to today's guardian.",
          kProseNarrow);
    waitc();
  } else if (key == '1') {
    // The sum grows by one a day, so the five outcomes take turns. 10 March 2026 gives 10 + 2 +
    // 2026 = 2038, which leaves 3: two points of blade.
    daily_shortcut(&run_state, ((day + season_index + season_year) % 5 + 5) % 5);
    scene("THE SHORTCUT HAS A PRICE");
    prose(9, 7, "You reach a hidden cache. The seal opens, but the guardian knows you are coming.",
          kProseNarrow);
    waitc();
  }
}

/* October's mission: the day's row of the harvest tables. */
static void october_story(int day) {
  int k = october_row(day);
  scene(daily_chapters[k]);
  prose(7, 14, daily_events[k], kProseNarrow);
  char decision[kMissionMax];
  snprintf(decision, sizeof decision, "[1] %s", daily_decisions[k]);
  prose(12, 11, decision, kProseNarrow);
  put(3, 15, 11, "[2] TAKE A SAFER ROUTE");
  int key = read_route();
  if (key == '2') {
    daily_safer_rest(&run_state);
    play_tune("MFT200O4L16CGE");
    scene("YOU TAKE THE LONG WAY");
    prose(9, 11, daily_safe_results[k], kProseNarrow);
    waitc();
  } else if (key == '1') {
    // Rows 0 to 4 give outcomes 2, 0, 3, 1, 4, and the pattern then repeats, so any five days in a
    // row within the month bring all five. The row is never negative, so one modulo is enough.
    int outcome = (13 * k + 7) % 5;
    play_tune(kShortcutOutcomes[outcome].tune);
    daily_shortcut(&run_state, outcome);
    scene("THE HARVEST ANSWERS YOUR CHOICE");
    prose(9, 7, daily_results[k], kProseNarrow);
    waitc();
  }
}

void daily_story(int day) {
  if (is_october())
    october_story(day);
  else
    regular_story(day);
}

// Unlike read_route this reads a single key and does not ask again. Without a carrier it passes
// kNoKey, which daily_shadow ignores.
void daily_shadow_choice(void) {
  scene("THE SHADOWS OFFER A CHOICE");
  char choice[48];
  snprintf(choice, sizeof choice, "[1] SEARCH FOR %s [2] REST", season_words()->money);
  put(3, 10, 14, choice);
  daily_shadow(&run_state, od_carrier() ? game_key_upper(kKeyWaitForever) : kNoKey);
}

// The rule without the screen. Any key other than these passes without gain or loss.
void daily_shadow(run_state_record *pRun, int key) {
  if (key == 'Q' || key == kEscapeKey) {
    pRun->quit_requested = 1;
  } else if (key == '1') {
    // There is no floor: health of 7 or less ends at 0 or below, and daily_play then counts a
    // defeat before the fight opens.
    pRun->hp -= 7;
    pRun->coins += 8;
  } else if (key == '2') {
    pRun->hp = capped(pRun->hp, 12, kHealthCap);
  }
}

/* The day's steps from the introduction to the fight; returns how the daily ends. */
static int daily_play(void) {
  // The steps return nothing and report a quit only through run_state.quit_requested, so the flag
  // is tested after each one; otherwise the next screen would still open.
  int day = season_day;
  daily_intro(day);
  if (run_state.quit_requested) return kDailyQuit;
  daily_story(day);
  if (run_state.quit_requested) return kDailyQuit;
  // Days 1, 4, 7 and so on up to 31 bring the shadows, the others the puzzle.
  if (day % 3 == 1)
    daily_shadow_choice();
  else
    puzzle();
  if (run_state.quit_requested) return kDailyQuit;
  if (run_state.hp <= 0) return kDailyDefeat;
  combat();
  // combat returns no result, so the ending is read from the run state. Quit is tested first, so
  // leaving the fight is a quit whatever the health is.
  if (run_state.quit_requested) return kDailyQuit;
  return run_state.hp <= 0 ? kDailyDefeat : kDailyVictory;
}

/*
** A quit before the first choice: the marker goes, nothing is recorded, and the caller may try
** again today. A quit after it records the day without a score, since every draw follows the date
** and a second try would replay the same fight.
*/
static void daily_give_back(void) {
  // Closes what exit_save_run_started opened in daily_run, before the day's marker is changed.
  // daily_save_and_show keeps the same order.
  exit_save_run_settled();
  if (daily_route_chosen)
    daily_forfeit();
  else
    daily_release();
  // Emptied last, after daily_forfeit or daily_release has run.
  daily_reservation[0] = '\0';
}

/* The daily save records the day and gives the reservation back; its screen tells how it went. */
static void daily_save_and_show(void) {
  exit_save_run_settled();
  int status = score_save(kRunDaily);
  score_result_screen(status);
}

/* A finished attempt: the defeat effect, or the finale on Halloween night and the victory effect. */
static void daily_finish(int outcome) {
  if (outcome == kDailyDefeat) {
    explosion(1);
  } else if (!run_state.Halloween_mode || halloween_finale()) {
    // halloween_finale is called on Halloween night only, and its result decides whether the
    // victory effect follows. The save below happens in either case.
    explosion(0);
  }
  daily_save_and_show();
}

// The order matters: seed, reserve the day, build the run, then play. A refused reservation
// returns before any run state is built, so nothing needs settling.
int daily_run(void) {
  run_state.in_adventure = 1;
  run_state.quit_requested = 0;
  // Comes before everything that may draw, since one earlier draw would shift the whole sequence
  // and the day would no longer be the same everywhere.
  daily_seed();
  if (!daily_reserve()) {
    daily_unavailable_screen();
    return kDailyUnavailable;
  }
  run_start_state();
  // Needs run_start_state first: it adds to clues and blade and reads the class and
  // Halloween_mode.
  daily_start_values();
  // The flag is static and would otherwise carry over from an earlier attempt in the same process,
  // turning an early quit into a lost day.
  daily_route_chosen = 0;
  exit_save_run_started(kRunDaily);
  int outcome = daily_play();
  if (outcome == kDailyQuit)
    daily_give_back();
  else
    daily_finish(outcome);
  // A quit ends the daily only; with the flag left set, whatever runs next would see it as its
  // own.
  run_state.quit_requested = 0;
  run_state.in_adventure = 0;
  return outcome;
}

} // namespace hollox
