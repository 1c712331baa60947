/*
** combat.cpp - the guardian fight on screen: the round screen, the keys, the tunes and the flash of
** a heavy hit, and the victory screen. What each key does is decided by the rules in fight.cpp.
*/
#include "combat.h"

#include <cstdio>

#include "art.h"
#include "calendar.h"
#include "doorkit.h"
#include "fight.h"
#include "keyinput.h"
#include "screen.h"
#include "state.h"

namespace hollox {

const char *const boss_themes[8] = {
    "MFT116O3L16CE<G", "MFT175O4L16G>C<G", "MFT105O2L8C.G.",  "MFT148O3L16EGC",
    "MFT82O2L8C.P8G",  "MFT155O4L16E<G>C", "MFT98O3L8C.G.E", "MFT90O2L8C.P8<C",
};

const char *const boss_taunts[8] = {
    "ROOT: YOUR BONES WILL FEED MY VINES!", "HARVESTER: NO ONE OUTRUNS THE LIGHT!",
    "WRAITH: I CAN FIX ANYTHING BUT YOU!",  "MAULER: THE CORN REMEMBERS YOUR NAME!",
    "BONE GOURD: THE DEAD DEMAND A TOLL!",  "JUDGE: GUILTY BY THE HARVEST!",
    "ROT KING: EVERYTHING GROWS ROTTEN!",   "HOLLOX: THE HARVEST IS FOREVER!",
};

enum {
  kBarCells = 14,
  kHeavyHit = 17,      /* damage above this flashes the art */
  kFlashFrameMs = 135,
  kNoticeHoldMs = 1500 /* a refusal stays readable this long unless a key comes first */
};

/* The tune of each action, by key '1' to '5'. */
static const char *const kActionTunes[5] = {
    "MFT160O4L16EG>C<G", "MFT190O4L16CEG>C", "MFT200O5L16G>C", "MFT240O5L32C>C", "MFT200O4L16CGE",
};

/* The guardian's gauge on row 8: filled cells in proportion to the start health, 0 to 14. */
static void draw_guardian_bar(const fight_state *pFight) {
  char label[16];
  snprintf(label, sizeof label, "%-9s", "BOSS HP");
  put(3, 8, 7, label);
  put(13, 8, 8, "[");
  int filled = pFight->health * kBarCells / pFight->start;
  if (filled < 0) filled = 0;
  if (filled > kBarCells) filled = kBarCells;
  for (int cell = 0; cell < kBarCells; ++cell) {
    if (cell < filled)
      put(14 + cell, 8, 12, "\xDB");
    else
      put(14 + cell, 8, 8, "\xB0");
  }
  put(28, 8, 8, "]");
}

/* The round screen; the opening tunes play on every drawing of the first round. */
static void draw_round(const fight_state *pFight) {
  const season_wording *pWords = season_words();
  scene(pWords->round_text);
  if (pFight->round == 0) {
    play_tune(run_state.Halloween_mode ? "MFT100O3L8C.P8C.P8<G" : "MFT90O3L8C.P8G.C");
    play_tune(boss_themes[run_state.level]);
  }
  char name[64];
  snprintf(name, sizeof name, "BOSS: %s", bosses[run_state.level]);
  put(3, 6, 12, name);
  draw_guardian_bar(pFight);
  prose(10, 15, pWords->fight_actions, kProseWide);
  put(3, 12, 15, "[4] SPECIAL (supply) [5] TAUNT (+stamina)");
  prose(14, 14,
        season_index == kOctober ? boss_taunts[run_state.level] : seasons[season_index].goal,
        kProseWide);
}

/* Three frames of the month's art after a heavy hit; stops as soon as the caller is gone. */
static void heavy_hit_flash(void) {
  static constexpr int kFrames[3] = {2, 3, 2};
  play_tune("MFT160O4L16EG>C<G");
  for (int frame = 0; frame < 3; ++frame) {
    if (!od_carrier()) return;
    if (season_index == kOctober)
      hollox_art(47, 4, kFrames[frame]);
    else
      seasonal_draw(47, kFrames[frame]);
    od_sleep(kFlashFrameMs);
  }
}

/* Rewards, the victory screen and the key. */
static void combat_victory(void) {
  play_tune("MFT150O4L8CEG>C");
  play_tune(boss_themes[run_state.level]);
  fight_reward reward = fight_victory_reward(&run_state);
  run_state.score += reward.score;
  run_state.coins += reward.coins;
  scene("THE MONSTER FALLS!");
  prose(11, 10, season_words()->fight_won, kProseWide);
  run_state.keys += reward.keys;
  waitc();
}

static int is_quit_key(int key) { return key == 'Q' || key == kEscapeKey; }

/* A key that is no action now: the exhausted strike's notice stays until a key or its time is up. */
static int refused_action(const fight_round_result *pRound) {
  if (!pRound->tired) return kNoKey;
  /* Held until the next key: without music this line is the caller's only answer. */
  put(3, 16, 12, "TOO EXHAUSTED! REST WITH [5].");
  play_tune("MFT220O5L32C<G");
  return game_key_upper(kNoticeHoldMs);
}

void combat(void) {
  fight_state fight = fight_open(&run_state);
  int next_key = kNoKey;
  while (fight.health > 0) {
    if (run_state.hp <= 0 || run_state.quit_requested || !od_carrier()) return;
    draw_round(&fight);
    int key = next_key != kNoKey ? next_key : game_key_upper(kKeyWaitForever);
    next_key = kNoKey;
    if (is_quit_key(key)) {
      run_state.quit_requested = 1;
      continue;
    }
    fight_round_result round = fight_round(&run_state, &fight, key);
    if (!round.used) {
      next_key = refused_action(&round);
      continue;
    }
    play_tune(kActionTunes[key - '1']);
    if (round.damage > kHeavyHit) heavy_hit_flash();
    if (round.struck) play_tune(round.strike <= 9 ? "MFT120O3L16C<G>C" : "MFT210O5L32C<G");
    if (fight.round > kCombatRoundLimit && fight.health > 0) return;
  }
  combat_victory();
}

} // namespace hollox
