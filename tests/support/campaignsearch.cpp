/*
** campaignsearch.cpp - the winning-script search. Each candidate keeps a run state of its own and
** plays it by the game's rules (fight, search, trunk, seal), drawing from the month's generator as
** the candidate left it, so every draw the search takes is the draw the game takes for the same keys.
*/
#include "campaignsearch.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "calendar.h"
#include "combat.h"
#include "daily.h"
#include "field.h"
#include "fight.h"
#include "puzzle.h"
#include "run.h"
#include "state.h"
#include "story.h"

using namespace hollox;

namespace {

enum { kBeamWidth = 100 };

/* A run state of its own, with the generator's state and the keys so far. */
struct model_state {
  run_state_record run;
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

/* The month's generator as the state left it, for a game rule to draw from; rng_keep takes it back. */
void rng_use(const model_state *pState) { seasonal_rng_state = pState->rng; }
void rng_keep(model_state *pState) { pState->rng = seasonal_rng_state; }

/* One search, as the game rolls it. 0 when it kills. */
int model_explore(model_state *pState) {
  pState->script += "1c";
  rng_use(pState);
  search_roll(&pState->run);
  rng_keep(pState);
  return pState->run.hp > 0;
}

/* The trunk: one key per purchase, then "c". */
void model_trunk(model_state *pState, const char *pszKeys) {
  pState->script += "3";
  for (const char *p = pszKeys; *p; ++p) {
    if (*p < '1' || *p > '7') continue;
    pState->script += *p;
    trunk_buy(&pState->run, *p - '1');
  }
  pState->script += "c";
}

/* The key the policy presses for this round. */
char policy_key(const model_state *pState, const fight_policy &policy) {
  const run_state_record &run = pState->run;
  if (policy.special_first && run.weapon != 0) return '4';
  if (policy.throw_reserve >= 0 && run.coins >= 3 + policy.throw_reserve) return '2';
  if (run.energy > 7) return '1';
  return policy.throw_when_tired && run.coins >= 3 ? '2' : '5';
}

/*
** One round with key, as the game plays it. 0 when the key cannot be used (the game redraws the
** round without counting it); the key is not added to the script.
*/
int model_round(model_state *pState, fight_state *pFight, char key) {
  rng_use(pState);
  fight_round_result round = fight_round(&pState->run, pFight, key);
  rng_keep(pState);
  return round.used;
}

/* The victory's rewards and its prompt. */
void model_victory(model_state *pState) {
  fight_reward reward = fight_victory_reward(&pState->run);
  pState->run.score += reward.score;
  pState->run.coins += reward.coins;
  pState->run.keys += reward.keys;
  pState->script += "c";
}

/* One fight of the current level by the policy; 1 when the guardian fell and the survivor lives. */
int model_fight(model_state *pState, const fight_policy &policy) {
  pState->script += "4";
  fight_state fight = fight_open(&pState->run);
  while (fight.health > 0) {
    if (pState->run.hp <= 0) return 0;
    char key = policy_key(pState, policy);
    pState->script += key;
    model_round(pState, &fight, key);
    if (fight.round > kCombatRoundLimit) return 0;
  }
  model_victory(pState);
  story_recover(&pState->run);
  return 1;
}

/* The seal of the current level, always answered right. */
void model_seal(model_state *pState) {
  char question[kPuzzleQuestionMax];
  pState->script += "2";
  char right = puzzle_question(question, (int)sizeof question);
  pState->script += right;
  pState->script += "c";
  puzzle_answer(&pState->run, right, right);
}

/* What the beam keeps: health first, then the purse (throws), stamina, blade and armour. */
int rank(const model_state &s) {
  const run_state_record &r = s.run;
  return 4 * r.hp + r.coins + r.energy / 4 + 2 * r.blade_upgrade + 2 * r.armor_upgrade;
}

/* Two states that play on alike: the same draws ahead and the same means to fight them. */
bool same_prospects(const model_state &a, const model_state &b) {
  const run_state_record &x = a.run, &y = b.run;
  return a.rng == b.rng && x.hp == y.hp && x.energy == y.energy && x.coins == y.coins &&
         x.weapon == y.weapon && x.blade_upgrade == y.blade_upgrade &&
         x.armor_upgrade == y.armor_upgrade && x.lantern_upgrade == y.lantern_upgrade;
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
void expand(const model_state &from, std::vector<model_state> *pNext) {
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
        if (model_fight(&fought, policy)) pNext->push_back(fought);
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
  int lantern = s->run.lantern_upgrade > 0 || s->run.clues >= 2;
  *pKeys = lantern ? "21c" : "11c";
  finale_bell(&s->run, lantern ? '2' : '1');
  finale_flame(&s->run, '1');
  finale_dawn(&s->run);
  return s->run.hp > 0;
}

/* The daily's safer route and the shadows' offer, as the daily plays them. */
void model_safer_route(model_state *pState) {
  pState->script += "2c";
  daily_safer_rest(&pState->run);
}

void model_shadow(model_state *pState, char key) {
  pState->script += key;
  daily_shadow(&pState->run, key);
}

/* Fight positions already searched, so a position reached by two key orders is tried once. */
using fight_position = std::array<long long, 7>;

enum { kDailyNodesMax = 4000000 };

/*
** Depth-first over every key of every round; the first sequence that beats the guardian and
** leaves a run ending won (Halloween night: through the finale) is kept in pState. 1 when found.
*/
int daily_fight_search(model_state *pState, fight_state fight, std::set<fight_position> *pSeen,
                       long *pnNodes) {
  fight_position at = {pState->run.hp, pState->run.energy, pState->run.coins, pState->run.weapon,
                       fight.health, fight.round, (long long)pState->rng};
  if (!pSeen->insert(at).second || ++*pnNodes > kDailyNodesMax) return 0;
  for (char key : {'2', '1', '4', '3', '5'}) {
    model_state next = *pState;
    fight_state after = fight;
    if (!model_round(&next, &after, key)) continue;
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
    if (next.run.hp <= 0 || after.round > kCombatRoundLimit) continue;
    if (daily_fight_search(&next, after, pSeen, pnNodes)) {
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
  model_state first = {run_state, seed == 0 ? 1 : seed, "c"};
  model_safer_route(&first);
  for (char shadow : {'1', '2'}) {
    model_state s = first;
    if (season_day % 3 == 1)
      model_shadow(&s, shadow);
    else if (shadow == '1')
      model_seal(&s);
    else
      continue;
    if (s.run.hp <= 0) continue;
    std::set<fight_position> seen;
    long nNodes = 0;
    if (!daily_fight_search(&s, fight_open(&s.run), &seen, &nNodes)) continue;
    *pPlan = {s.script, s.run.score, s.run.hp};
    return 1;
  }
  return 0;
}

int CampaignSearch(time_t nNow, int nClass, campaign_plan *pPlan) {
  season_bind_time(nNow);
  run_state.player_class = nClass;
  run_start_state();
  uint32_t seed = (uint32_t)(season_year * 100 + season_index + 1);
  model_state first = {run_state, seed == 0 ? 1 : seed, "c"};
  std::vector<model_state> beam(1, first);
  for (int stage = 0; stage < kStageCount && !beam.empty(); ++stage) {
    run_state.level = stage;
    std::vector<model_state> next;
    for (model_state state : beam) {
      state.run.level = stage;
      expand(state, &next);
    }
    keep_best(&next);
    beam.swap(next);
  }
  for (model_state s : beam) {
    std::string keys;
    std::string script = s.script;
    if (!ending(&s, &keys)) continue;
    *pPlan = {script, keys, s.run.score, s.run.hp, s.run.coins, s.run.keys, s.run.clues};
    return 1;
  }
  return 0;
}
