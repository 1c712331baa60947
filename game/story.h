/*
** story.h - the story run's own rules, without a screen: the recovery after each guardian and the
** choices of Halloween night's finale.
*/
#ifndef STORY_H
#define STORY_H

#include "state.h"

namespace hollox {

/* How a finale step went; a quit (Q or Escape) also sets quit_requested. */
enum {
  kFinaleQuit = 0,
  kFinaleClimb,   /* the bell: the steeple climbed */
  kFinaleLantern, /* the bell: the ward lantern lit (a lantern bought or two clues) */
  kFinaleStumble, /* the bell: any other key */
  kFinaleCandle,  /* the flame: the candle protected */
  kFinaleThrow    /* the flame: any other key */
};

/* The health regained after a guardian falls: 8, up to 100. */
void story_recover(run_state_record *pRun);

/* The finale's three steps: the thirteenth bell and the last flame answered with key (upper-case), then dawn. */
int finale_bell(run_state_record *pRun, int key);
int finale_flame(run_state_record *pRun, int key);
void finale_dawn(run_state_record *pRun);

} // namespace hollox

#endif
