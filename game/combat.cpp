/*
** combat.cpp - the guardian fight: five actions, eight guardian patterns, the guardian's answer,
** the round limit and the victory rewards.
**
** Every random draw goes through the month-seeded generator, so the same keys give the same fight
** on every BBS.
*/
#include "combat.h"

#include <cstdio>

#include "art.h"
#include "calendar.h"
#include "doorkit.h"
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

/* The fight-local state; the guardian's start health stays the reference for bar and half test. */
struct fight_state {
  int health;
  int start;
  int round; /* i: rounds resolved so far */
  int pattern;
};

/* The outcome of the survivor's action in one round. */
struct action_result {
  int used;    /* 0: the key was not an action; the round is drawn again */
  int damage;
  int attack;  /* the guardian strikes back */
  int dodged;
  int next_key; /* a key pressed while a refusal was on screen; kNoKey when none */
};

int combat_guardian_health(int nLevel) { return 35 + 11 * nLevel; }

/* October's guardians start the pattern cycle at 0, each other month one further along. */
int combat_pattern(void) {
  int m = season_index == kOctober ? 0 : season_index + 1;
  return (m + run_state.level) % 8;
}

/* A fresh draw reduced to k outcomes. */
static int draw(int k) { return (int)(seasonal_rng_next() % (uint32_t)k); }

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

/*
** Resolves the survivor's key. Keys that cannot be used now (exhausted strike, throw without
** three coins, special without a weapon, anything unknown) cost nothing: used stays 0.
*/
static action_result take_action(int key) {
  action_result result = {1, 0, 1, 0, kNoKey};
  switch (key) {
  case '1':
    if (run_state.energy <= 7) {
      /* Held until the next key: without music this line is the caller's only answer. */
      put(3, 16, 12, "TOO EXHAUSTED! REST WITH [5].");
      play_tune("MFT220O5L32C<G");
      result.used = 0;
      result.next_key = game_key_upper(kNoticeHoldMs);
      return result;
    }
    run_state.energy -= 8;
    result.damage =
        10 + run_state.blade_upgrade + (run_state.player_class == kCarver ? 4 : 0) + draw(8);
    play_tune("MFT160O4L16EG>C<G");
    break;
  case '2':
    if (run_state.coins <= 2) {
      result.used = 0;
      return result;
    }
    run_state.coins -= 3;
    result.damage = 17 + draw(8);
    play_tune("MFT190O4L16CEG>C");
    break;
  case '3':
    run_state.shield = 1;
    result.dodged = 1;
    play_tune("MFT200O5L16G>C");
    break;
  case '4':
    if (run_state.weapon == 1) {
      result.damage = 18;
    } else if (run_state.weapon == 2) {
      result.damage = 24;
    } else if (run_state.weapon == 3) {
      result.damage = 7 + 4 * run_state.lantern_upgrade;
      result.attack = 0; /* the flare stuns: no answer this round */
    } else {
      result.used = 0;
      return result;
    }
    run_state.weapon = 0;
    play_tune("MFT240O5L32C>C");
    break;
  case '5':
    run_state.energy = run_state.energy + 14 > 100 ? 100 : run_state.energy + 14;
    play_tune("MFT200O4L16CGE");
    break;
  default:
    result.used = 0;
    return result;
  }
  if (run_state.energy < 0) run_state.energy = 0;
  return result;
}

/* Takes stamina but never below 0. */
static void drain_energy(int amount) {
  run_state.energy -= amount;
  if (run_state.energy < 0) run_state.energy = 0;
}

/* The guardian's pattern in the survivor's phase, seen with the round index i before counting. */
static void pattern_survivor_phase(fight_state *pFight, action_result *pAction) {
  int i = pFight->round;
  switch (pFight->pattern) {
  case 0:
    if (i % 4 == 3) pFight->health += 3;
    break;
  case 1:
    if (i % 3 == 2 && !pAction->dodged) drain_energy(5);
    break;
  case 2:
    if (i % 4 == 1) pFight->health += 2;
    break;
  case 3:
    if (i % 3 == 1 && pAction->damage > 0) pAction->damage = (3 * pAction->damage) >> 2;
    break;
  case 4:
    if (i % 4 == 2 && run_state.hp > 5) run_state.hp -= 3;
    break;
  case 5:
    if (i % 4 == 0 && !pAction->dodged) drain_energy(4);
    break;
  case 6:
    if (i % 3 == 0) pFight->health += 5;
    break;
  default:
    if (pFight->health < pFight->start / 2 && i % 2 == 0) pFight->health += 4;
    break;
  }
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

/* The guardian strikes in round n (counted from 1): level, night, armour, dodge, pattern. */
static void guardian_attack(const fight_state *pFight, int n) {
  int a = draw(7) + 2 * run_state.level + 5 + (run_state.Halloween_mode ? 5 : 0) -
          run_state.armor_upgrade;
  if (a < 1) a = 1;
  if (run_state.shield == 1) a /= 3;
  if (pFight->pattern == 1 && n % 3 == 0) a += 3;
  if (pFight->pattern == 2 && n % 4 == 0) a += 4;
  if (pFight->pattern == 5 && n % 5 == 0) a += 5;
  if (pFight->pattern == 7 && pFight->health < pFight->start / 2) a += 4;
  run_state.hp -= a;
  play_tune(a <= 9 ? "MFT120O3L16C<G>C" : "MFT210O5L32C<G");
}

/* Rewards, the victory screen and the key. */
static void combat_victory(void) {
  play_tune("MFT150O4L8CEG>C");
  play_tune(boss_themes[run_state.level]);
  run_state.score += (run_state.Halloween_mode ? 600 : 250) + 100 * run_state.level;
  run_state.coins += 12 + 2 * run_state.level;
  scene("THE MONSTER FALLS!");
  prose(11, 10, season_words()->fight_won, kProseWide);
  run_state.keys += 1;
  waitc();
}

static int is_quit_key(int key) { return key == 'Q' || key == kEscapeKey; }

void combat(void) {
  fight_state fight;
  fight.start = combat_guardian_health(run_state.level);
  fight.health = fight.start;
  fight.round = 0;
  fight.pattern = combat_pattern();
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
    action_result action = take_action(key);
    if (!action.used) {
      next_key = action.next_key;
      continue;
    }
    pattern_survivor_phase(&fight, &action);
    fight.health -= action.damage;
    run_state.score += 3 * action.damage;
    if (action.damage > kHeavyHit) heavy_hit_flash();
    fight.round += 1;
    int n = fight.round;
    if (fight.health > 0 && action.attack) guardian_attack(&fight, n);
    run_state.rounds += 1;
    run_state.shield = 0;
    if (n > kCombatRoundLimit) {
      run_state.hp = 0; /* worn out; a guardian beaten in this very round still counts */
      if (fight.health > 0) return;
    }
  }
  combat_victory();
}

} // namespace hollox
