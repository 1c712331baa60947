/*
** state.h - the game's process-wide state: one caller per process, so one run state and one set of
** settings.
*/
#ifndef STATE_H
#define STATE_H

#include <cstdint>

/* Settings of the visit. */
extern char bbs_name[64];
extern int interbbs_enabled;
extern int storage_ok;
extern char profile_path[128];
extern int sound_enabled;

namespace hollox {

/* The survivor classes, numbered as the class menu's keys 1-5 and the profile file store them. */
enum survivor_class {
  kCarver = 0,
  kWarden = 1,
  kAlchemist = 2,
  kScout = 3,
  kMedium = 4,
  kClassCount = 5
};

/* The survivor and the adventure it plays; every run sets all of the run fields at its start. */
struct run_state_record {
  /* The survivor (set by the profile screens). */
  char display_handle[128] = "TRAVELER"; /* the handle as typed, colour codes and all */
  char player[32] = "TRAVELER";          /* its plain form, at most 24 characters */
  int player_class;         /* a survivor_class */
  int gender;

  /* The run. */
  int hp;
  int energy;
  int coins;
  int weapon; /* 0 none, 1 bomb, 2 shot, 3 flare */
  int level;  /* stage index 0-7 */
  int score;
  int shield;
  int keys;
  int clues;
  int rounds;
  int armor_upgrade;
  int blade_upgrade;
  int lantern_upgrade;
  int Halloween_mode;
  int puzzle_solved[8];
  int exploration_count[8];
  int in_adventure;
  int quit_requested;
};

extern run_state_record run_state;

} // namespace hollox

#endif
