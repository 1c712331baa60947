/*
** story.cpp - the story run's recovery and the Halloween finale's choices.
*/
#include "story.h"

#include "keyinput.h"

namespace hollox {

// Applies the story's health, coin and score changes straight to the run state it is given. The
// bell and flame steps turn a key into an outcome code, and dawn adds the closing points. Gains in
// health stop at 100, while losses have no floor: 10 less 12 leaves -2.
enum { kHealthCap = 100, kRecovery = 8 };

// 97 plus 8 gives 100, not 105; a value already above the cap is pulled down to it.
static int heal_capped(int value, int amount) {
  return value + amount > kHealthCap ? kHealthCap : value + amount;
}

static int is_quit(run_state_record *pRun, int key) {
  if (key != 'Q' && key != kEscapeKey) return 0;
  pRun->quit_requested = 1;
  return 1;
}

void story_recover(run_state_record *pRun) { pRun->hp = heal_capped(pRun->hp, kRecovery); }

int finale_bell(run_state_record *pRun, int key) {
  if (key == '1') {
    pRun->score += 350;
    pRun->hp -= 12;
    return kFinaleClimb;
  }
  // Without a lantern upgrade or two clues, key 2 falls through to the stumble and costs 20
  // health.
  if (key == '2' && (pRun->lantern_upgrade > 0 || pRun->clues >= 2)) {
    pRun->score += 500;
    pRun->hp = heal_capped(pRun->hp, 15);
    return kFinaleLantern;
  }
  // Tested before the penalty, so quitting costs no health.
  if (is_quit(pRun, key)) return kFinaleQuit;
  pRun->hp -= 20;
  return kFinaleStumble;
}

int finale_flame(run_state_record *pRun, int key) {
  if (key == '1') {
    pRun->coins += 10;
    pRun->score += 800;
    return kFinaleCandle;
  }
  if (is_quit(pRun, key)) return kFinaleQuit;
  pRun->score += 200;
  pRun->hp -= 15;
  return kFinaleThrow;
}

void finale_dawn(run_state_record *pRun) { pRun->score += 1000; }

} // namespace hollox
