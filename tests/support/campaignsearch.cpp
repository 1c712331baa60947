/*
** campaignsearch.cpp - the winning-script search. The run state is modelled in a plain record and
** the month's generator is stepped through the game's own seasonal_rng_next, so every draw the
** model takes is the draw the game takes for the same keys.
*/
#include "campaignsearch.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "calendar.h"
#include "combat.h"
#include "daily.h"
#include "puzzle.h"
#include "run.h"
#include "state.h"

using namespace hollox;

namespace {

enum { kBeamWidth = 100, kHealthCap = 100, kRecovery = 8 };

/* The part of the run state a stage changes, with the generator's state and the keys so far. */
struct model_state {
  int hp, energy, coins, weapon, score, keys, clues, blade, armor, lantern;
  uint32_t rng;
  std::string script;
};

/*
** A fight policy: the special first, throws while the purse holds 3 more than reserve (-1: not
** before the survivor is exhausted), and whether an exhausted survivor throws or taunts.
*/
struct fight_policy {
  int special_first;
  int throw_reserve;
  int throw_when_tired;
};

constexpr fight_policy kPolicies[] = {{0, -1, 1}, {1, -1, 1}, {0, 0, 1},  {1, 0, 1},
                                      {0, 20, 1}, {1, 20, 1}, {0, -1, 0}, {1, -1, 0}};
/* The trunk offers a plan may buy, up to three purchases a visit (weapons, tonic, blade, armour). */
constexpr char kOffersTried[] = "12456";
enum { kPurchasesMax = 3 };

/* The game's next draw reduced to k outcomes, from and back into the state's generator. */
int draw(model_state *pState, int k) {
  seasonal_rng_state = pState->rng;
  uint32_t r = seasonal_rng_next();
  pState->rng = seasonal_rng_state;
  return (int)(r % (uint32_t)k);
}

/* Health healed, never above the cap. */
int capped(int value, int amount) { return value + amount > kHealthCap ? kHealthCap : value + amount; }

/* Up to three searches: a trap every third draw, otherwise coins and points. 0 when it kills. */
int model_explore(model_state *pState) {
  pState->script += "1c";
  int r = draw(pState, 3);
  if (r == 0) {
    pState->hp -= 8;
  } else {
    pState->coins += 5;
    pState->score += 30;
  }
  return pState->hp > 0;
}

/* An upgrade below or at its cap goes up by step (the test comes first); 0 when it is full. */
int raise(int *pValue, int cap, int step) {
  if (*pValue > cap) return 0;
  *pValue += step;
  return 1;
}

/* The trunk: one key per purchase, then "c". */
void model_trunk(model_state *pState, const char *pszKeys) {
  pState->script += "3";
  for (const char *p = pszKeys; *p; ++p) {
    if (*p < '1' || *p > '7') continue;
    int offer = *p - '1';
    pState->script += *p;
    if (trunk_prices[offer] > pState->coins) continue;
    pState->coins -= trunk_prices[offer];
    if (offer <= 2)
      pState->weapon = offer + 1;
    else if (offer == 3)
      pState->hp = capped(pState->hp, 25);
    else if (!raise(offer == 4 ? &pState->blade : offer == 5 ? &pState->armor : &pState->lantern,
                    offer == 4 ? 11 : offer == 5 ? 8 : 2, offer == 4 ? 4 : offer == 5 ? 3 : 1))
      pState->coins += trunk_prices[offer];
  }
  pState->script += "c";
}

/* The key the policy presses for this round. */
char policy_key(const model_state *pState, const fight_policy &policy) {
  if (policy.special_first && pState->weapon != 0) return '4';
  if (policy.throw_reserve >= 0 && pState->coins >= 3 + policy.throw_reserve) return '2';
  if (pState->energy > 7) return '1';
  return policy.throw_when_tired && pState->coins >= 3 ? '2' : '5';
}

/* A guardian fight in progress: its health, its start health, its pattern and the round index. */
struct fight_state {
  int health, start, pattern, round;
};

/* The pattern's effect in the survivor's phase of the fight's round (counted from 0). */
void pattern_phase(model_state *pState, fight_state *pFight, int dodge, int *pDamage) {
  int i = pFight->round;
  int *pHealth = &pFight->health;
  switch (pFight->pattern) {
  case 0: if (i % 4 == 3) *pHealth += 3; break;
  case 1: if (i % 3 == 2 && !dodge) pState->energy = std::max(0, pState->energy - 5); break;
  case 2: if (i % 4 == 1) *pHealth += 2; break;
  case 3: if (i % 3 == 1 && *pDamage > 0) *pDamage = (3 * *pDamage) >> 2; break;
  case 4: if (i % 4 == 2 && pState->hp > 5) pState->hp -= 3; break;
  case 5: if (i % 4 == 0 && !dodge) pState->energy = std::max(0, pState->energy - 4); break;
  case 6: if (i % 3 == 0) *pHealth += 5; break;
  default: if (*pHealth < pFight->start / 2 && i % 2 == 0) *pHealth += 4; break;
  }
}

fight_state fight_open(void) {
  int start = combat_guardian_health(run_state.level);
  return {start, start, combat_pattern(), 0};
}

/*
** One round with key ('1' strike, '2' throw, '3' dodge, '4' special, '5' taunt): the survivor's
** action, the pattern, the hit and the guardian's answer. 0 when the key cannot be used (the game
** redraws the round without counting it); the key is not added to the script.
*/
int model_round(model_state *pState, fight_state *pFight, char key, int nClass) {
  int damage = 0, attack = 1, dodge = 0;
  if (key == '1') {
    if (pState->energy <= 7) return 0;
    pState->energy -= 8;
    damage = 10 + pState->blade + (nClass == kCarver ? 4 : 0) + draw(pState, 8);
  } else if (key == '2') {
    if (pState->coins <= 2) return 0;
    pState->coins -= 3;
    damage = 17 + draw(pState, 8);
  } else if (key == '3') {
    dodge = 1;
  } else if (key == '4') {
    if (pState->weapon == 0) return 0;
    damage = pState->weapon == 1 ? 18 : pState->weapon == 2 ? 24 : 7 + 4 * pState->lantern;
    attack = pState->weapon != 3;
    pState->weapon = 0;
  } else {
    pState->energy = std::min(100, pState->energy + 14);
  }
  pState->energy = std::max(0, pState->energy);
  pattern_phase(pState, pFight, dodge, &damage);
  pFight->health -= damage;
  pState->score += 3 * damage;
  int n = ++pFight->round;
  if (pFight->health > 0 && attack) {
    int a = draw(pState, 7) + 2 * run_state.level + 5 + (run_state.Halloween_mode ? 5 : 0) -
            pState->armor;
    if (a < 1) a = 1;
    if (dodge) a /= 3;
    int p = pFight->pattern;
    if (p == 1 && n % 3 == 0) a += 3;
    if (p == 2 && n % 4 == 0) a += 4;
    if (p == 5 && n % 5 == 0) a += 5;
    if (p == 7 && pFight->health < pFight->start / 2) a += 4;
    pState->hp -= a;
  }
  return 1;
}

/* The victory's rewards and its prompt. */
void model_victory(model_state *pState) {
  pState->score += (run_state.Halloween_mode ? 600 : 250) + 100 * run_state.level;
  pState->coins += 12 + 2 * run_state.level;
  pState->keys += 1;
  pState->script += "c";
}

/* One fight of the current level by the policy; 1 when the guardian fell and the survivor lives. */
int model_fight(model_state *pState, const fight_policy &policy, int nClass) {
  pState->script += "4";
  fight_state fight = fight_open();
  while (fight.health > 0) {
    if (pState->hp <= 0) return 0;
    char key = policy_key(pState, policy);
    pState->script += key;
    model_round(pState, &fight, key, nClass);
    if (fight.round > kCombatRoundLimit) return 0;
  }
  model_victory(pState);
  pState->hp = capped(pState->hp, kRecovery);
  return 1;
}

/* The seal of the current level, always answered right. */
void model_seal(model_state *pState) {
  char question[kPuzzleQuestionMax];
  pState->script += "2";
  pState->script += puzzle_question(question, (int)sizeof question);
  pState->script += "c";
  pState->clues += 1;
  pState->keys += 1;
  pState->score += 125;
}

/* What the beam keeps: health first, then the purse (throws), stamina, blade and armour. */
int rank(const model_state &s) { return 4 * s.hp + s.coins + s.energy / 4 + 2 * s.blade + 2 * s.armor; }

/* Two states that play on alike: the same draws ahead and the same means to fight them. */
bool same_prospects(const model_state &a, const model_state &b) {
  return a.rng == b.rng && a.hp == b.hp && a.energy == b.energy && a.coins == b.coins &&
         a.weapon == b.weapon && a.blade == b.blade && a.armor == b.armor && a.lantern == b.lantern;
}

/* The kBeamWidth best states of next, each way of going on kept once. */
void keep_best(std::vector<model_state> *pNext) {
  std::stable_sort(pNext->begin(), pNext->end(),
                   [](const model_state &a, const model_state &b) { return rank(a) > rank(b); });
  std::vector<model_state> kept;
  for (const model_state &s : *pNext) {
    if (kept.size() >= kBeamWidth) break;
    bool seen = false;
    for (const model_state &k : kept) seen = seen || same_prospects(k, s);
    if (!seen) kept.push_back(s);
  }
  pNext->swap(kept);
}

/* Every sequence of up to kPurchasesMax offers from kOffersTried, the empty one first. */
const std::vector<std::string> &purchase_plans(void) {
  static std::vector<std::string> plans;
  if (!plans.empty()) return plans;
  plans.push_back("");
  for (size_t from = 0; from < plans.size(); ++from) {
    if (plans[from].size() >= kPurchasesMax) continue;
    for (const char *p = kOffersTried; *p; ++p) plans.push_back(plans[from] + *p);
  }
  return plans;
}

/* Every plan of one stage from one state, the survivors appended to next. */
void expand(const model_state &from, int nClass, std::vector<model_state> *pNext) {
  for (int searches = 0; searches <= 3; ++searches) {
    model_state searched = from;
    int alive = 1;
    for (int i = 0; i < searches && alive; ++i) alive = model_explore(&searched);
    if (!alive) continue;
    model_seal(&searched);
    for (const std::string &purchases : purchase_plans()) {
      model_state stocked = searched;
      model_trunk(&stocked, purchases.c_str());
      for (const fight_policy &policy : kPolicies) {
        model_state fought = stocked;
        if (model_fight(&fought, policy, nClass)) pNext->push_back(fought);
      }
    }
  }
}

/*
** The keys after the last victory prompt up to the score screen; s becomes what the run has there.
** 0 when Halloween night's finale would end the run lost.
*/
int ending(model_state *s, std::string *pKeys) {
  if (!run_state.Halloween_mode) {
    *pKeys = season_index == kOctober ? "" : "c";
    return 1;
  }
  if (s->lantern > 0 || s->clues >= 2) {
    *pKeys = "21c";
    s->score += 500;
    s->hp = capped(s->hp, 15);
  } else {
    *pKeys = "11c";
    s->score += 350;
    s->hp -= 12;
  }
  s->coins += 10;
  s->score += 800 + 1000;
  return s->hp > 0;
}

/* The daily's safer route and the shadows' offer, as the daily plays them. */
void model_safer_route(model_state *pState) {
  pState->script += "2c";
  pState->hp = capped(pState->hp, 6);
  pState->energy = std::min(100, pState->energy + 8);
  pState->score += 25;
}

void model_shadow(model_state *pState, char key) {
  pState->script += key;
  if (key == '1') {
    pState->hp -= 7;
    pState->coins += 8;
  } else {
    pState->hp = capped(pState->hp, 12);
  }
}

/* Fight positions already searched, so a position reached by two key orders is tried once. */
using fight_position = std::array<long long, 7>;

enum { kDailyNodesMax = 4000000 };

/*
** Depth-first over every key of every round; the first sequence that beats the guardian and
** leaves a run ending won (Halloween night: through the finale) is kept in pState. 1 when found.
*/
int daily_fight_search(model_state *pState, fight_state fight, int nClass,
                       std::set<fight_position> *pSeen, long *pnNodes) {
  fight_position at = {pState->hp, pState->energy, pState->coins, pState->weapon,
                       fight.health, fight.round, (long long)pState->rng};
  if (!pSeen->insert(at).second || ++*pnNodes > kDailyNodesMax) return 0;
  for (char key : {'2', '1', '4', '3', '5'}) {
    model_state next = *pState;
    fight_state after = fight;
    if (!model_round(&next, &after, key, nClass)) continue;
    next.script += key;
    if (after.health <= 0) {
      if (after.round > kCombatRoundLimit) continue;
      model_victory(&next);
      std::string finale;
      if (run_state.Halloween_mode && !ending(&next, &finale)) continue;
      next.script += finale;
      *pState = next;
      return 1;
    }
    if (next.hp <= 0 || after.round > kCombatRoundLimit) continue;
    if (daily_fight_search(&next, after, nClass, pSeen, pnNodes)) {
      *pState = next;
      return 1;
    }
  }
  return 0;
}

} // namespace

int DailySearch(time_t nNow, int nClass, daily_plan *pPlan) {
  season_bind_time(nNow);
  run_state.player_class = nClass;
  run_start_state();
  int nSound = sound_enabled;
  sound_enabled = 0;
  daily_start_values();
  sound_enabled = nSound;
  uint32_t seed = (uint32_t)season_stamp;
  model_state first = {run_state.hp,
                       run_state.energy,
                       run_state.coins,
                       run_state.weapon,
                       run_state.score,
                       run_state.keys,
                       run_state.clues,
                       run_state.blade_upgrade,
                       run_state.armor_upgrade,
                       run_state.lantern_upgrade,
                       seed == 0 ? 1 : seed,
                       "c"};
  model_safer_route(&first);
  for (char shadow : {'1', '2'}) {
    model_state s = first;
    if (season_day % 3 == 1)
      model_shadow(&s, shadow);
    else if (shadow == '1')
      model_seal(&s);
    else
      continue;
    if (s.hp <= 0) continue;
    std::set<fight_position> seen;
    long nNodes = 0;
    if (!daily_fight_search(&s, fight_open(), nClass, &seen, &nNodes)) continue;
    *pPlan = {s.script, s.score, s.hp};
    return 1;
  }
  return 0;
}

int CampaignSearch(time_t nNow, int nClass, campaign_plan *pPlan) {
  season_bind_time(nNow);
  run_state.player_class = nClass;
  run_start_state();
  uint32_t seed = (uint32_t)(season_year * 100 + season_index + 1);
  model_state first = {run_state.hp,
                       run_state.energy,
                       run_state.coins,
                       run_state.weapon,
                       run_state.score,
                       run_state.keys,
                       run_state.clues,
                       run_state.blade_upgrade,
                       run_state.armor_upgrade,
                       run_state.lantern_upgrade,
                       seed == 0 ? 1 : seed,
                       "c"};
  std::vector<model_state> beam(1, first);
  for (int stage = 0; stage < kStageCount && !beam.empty(); ++stage) {
    run_state.level = stage;
    std::vector<model_state> next;
    for (const model_state &state : beam) expand(state, nClass, &next);
    keep_best(&next);
    beam.swap(next);
  }
  for (model_state s : beam) {
    std::string keys;
    std::string script = s.script;
    if (!ending(&s, &keys)) continue;
    *pPlan = {script, keys, s.score, s.hp, s.coins, s.keys, s.clues};
    return 1;
  }
  return 0;
}
