/*
** fight.cpp - the rules of a guardian fight. Every random draw goes through the month-seeded
** generator, so the same keys give the same fight on every BBS.
*/
#include "fight.h"

#include "calendar.h"

namespace hollox {

/* The outcome of the survivor's action in one round. */
struct action_result {
  int used; /* 0: the key was not an action; the round is drawn again */
  int tired;
  int damage;
  int attack; /* the guardian strikes back */
  int dodged;
};

int combat_guardian_health(int nLevel) { return 35 + 11 * nLevel; }

/* October's guardians start the pattern cycle at 0, each other month one further along. */
int combat_pattern(int nLevel) {
  int m = season_index == kOctober ? 0 : season_index + 1;
  return (m + nLevel) % 8;
}

fight_state fight_open(const run_state_record *pRun) {
  int start = combat_guardian_health(pRun->level);
  return {start, start, 0, combat_pattern(pRun->level)};
}

/* A fresh draw reduced to k outcomes. */
static int draw(int k) { return (int)(seasonal_rng_next() % (uint32_t)k); }

/*
** Resolves the survivor's key. Keys that cannot be used now (exhausted strike, throw without
** three coins, special without a weapon, anything unknown) cost nothing: used stays 0.
*/
static action_result take_action(run_state_record *pRun, int key) {
  action_result result = {1, 0, 0, 1, 0};
  switch (key) {
  case '1':
    if (pRun->energy <= 7) {
      result.used = 0;
      result.tired = 1;
      return result;
    }
    pRun->energy -= 8;
    result.damage = 10 + pRun->blade_upgrade + (pRun->player_class == kCarver ? 4 : 0) + draw(8);
    break;
  case '2':
    if (pRun->coins <= 2) {
      result.used = 0;
      return result;
    }
    pRun->coins -= 3;
    result.damage = 17 + draw(8);
    break;
  case '3':
    pRun->shield = 1;
    result.dodged = 1;
    break;
  case '4':
    if (pRun->weapon == 1) {
      result.damage = 18;
    } else if (pRun->weapon == 2) {
      result.damage = 24;
    } else if (pRun->weapon == 3) {
      result.damage = 7 + 4 * pRun->lantern_upgrade;
      result.attack = 0; /* the flare stuns: no answer this round */
    } else {
      result.used = 0;
      return result;
    }
    pRun->weapon = 0;
    break;
  case '5':
    pRun->energy = pRun->energy + 14 > 100 ? 100 : pRun->energy + 14;
    break;
  default:
    result.used = 0;
    return result;
  }
  if (pRun->energy < 0) pRun->energy = 0;
  return result;
}

/* Takes stamina but never below 0. */
static void drain_energy(run_state_record *pRun, int amount) {
  pRun->energy -= amount;
  if (pRun->energy < 0) pRun->energy = 0;
}

/* The guardian's pattern in the survivor's phase, seen with the round index i before counting. */
static void pattern_survivor_phase(run_state_record *pRun, fight_state *pFight,
                                   action_result *pAction) {
  int i = pFight->round;
  switch (pFight->pattern) {
  case 0:
    if (i % 4 == 3) pFight->health += 3;
    break;
  case 1:
    if (i % 3 == 2 && !pAction->dodged) drain_energy(pRun, 5);
    break;
  case 2:
    if (i % 4 == 1) pFight->health += 2;
    break;
  case 3:
    if (i % 3 == 1 && pAction->damage > 0) pAction->damage = (3 * pAction->damage) >> 2;
    break;
  case 4:
    if (i % 4 == 2 && pRun->hp > 5) pRun->hp -= 3;
    break;
  case 5:
    if (i % 4 == 0 && !pAction->dodged) drain_energy(pRun, 4);
    break;
  case 6:
    if (i % 3 == 0) pFight->health += 5;
    break;
  default:
    if (pFight->health < pFight->start / 2 && i % 2 == 0) pFight->health += 4;
    break;
  }
}

/* What the guardian's strike in round n (counted from 1) takes: level, night, armour, dodge, pattern. */
static int guardian_strike(const run_state_record *pRun, const fight_state *pFight, int n) {
  int a = draw(7) + 2 * pRun->level + 5 + (pRun->Halloween_mode ? 5 : 0) - pRun->armor_upgrade;
  if (a < 1) a = 1;
  if (pRun->shield == 1) a /= 3;
  if (pFight->pattern == 1 && n % 3 == 0) a += 3;
  if (pFight->pattern == 2 && n % 4 == 0) a += 4;
  if (pFight->pattern == 5 && n % 5 == 0) a += 5;
  if (pFight->pattern == 7 && pFight->health < pFight->start / 2) a += 4;
  return a;
}

fight_round_result fight_round(run_state_record *pRun, fight_state *pFight, int key) {
  fight_round_result result = {0, 0, 0, 0, 0};
  action_result action = take_action(pRun, key);
  if (!action.used) {
    result.tired = action.tired;
    return result;
  }
  result.used = 1;
  pattern_survivor_phase(pRun, pFight, &action);
  pFight->health -= action.damage;
  pRun->score += 3 * action.damage;
  result.damage = action.damage;
  pFight->round += 1;
  int n = pFight->round;
  if (pFight->health > 0 && action.attack) {
    result.struck = 1;
    result.strike = guardian_strike(pRun, pFight, n);
    pRun->hp -= result.strike;
  }
  pRun->rounds += 1;
  pRun->shield = 0;
  if (n > kCombatRoundLimit) pRun->hp = 0; /* worn out; a guardian beaten in this very round still counts */
  return result;
}

fight_reward fight_victory_reward(const run_state_record *pRun) {
  return {(pRun->Halloween_mode ? 600 : 250) + 100 * pRun->level, 12 + 2 * pRun->level, 1};
}

} // namespace hollox
