/*
** state.h - the game's process-wide state: one caller per process, so one run state, one set of
** settings and one set of lobby flags.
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

/* The survivor (set by the profile screens). */
extern char display_handle[128]; /* the handle as typed, colour codes and all */
extern char player[32];         /* its plain form, at most 24 characters */
/* The survivor classes, numbered as the class menu's keys 1-5 and the profile file store them. */
enum survivor_class { kCarver = 0, kWarden = 1, kAlchemist = 2, kScout = 3, kMedium = 4, kClassCount = 5 };
extern int player_class; /* a survivor_class */
extern int gender;

/* The run state; every run sets all of it at its start. */
extern int hp;
extern int energy;
extern int coins;
extern int weapon; /* 0 none, 1 bomb, 2 shot, 3 flare */
extern int level;  /* stage index 0-7 */
extern int score;
extern int shield;
extern int keys;
extern int clues;
extern int rounds;
extern int armor_upgrade;
extern int blade_upgrade;
extern int lantern_upgrade;
extern int Halloween_mode;
extern int puzzle_solved[8];
extern int exploration_count[8];
extern int in_adventure;
extern int quit_requested;

#endif
