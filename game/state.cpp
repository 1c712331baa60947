/*
** state.cpp - the game's process-wide state.
*/
#include "state.h"

char bbs_name[64] = "Q-FEN ONLINE";
int interbbs_enabled = 0;
int storage_ok = 0;
char profile_path[128] = "";
int sound_enabled = 0;

char display_handle[128] = "TRAVELER";
char player[32] = "TRAVELER";
int player_class = 0;
int gender = 0;

int hp = 0;
int energy = 0;
int coins = 0;
int weapon = 0;
int level = 0;
int score = 0;
int shield = 0;
int keys = 0;
int clues = 0;
int rounds = 0;
int armor_upgrade = 0;
int blade_upgrade = 0;
int lantern_upgrade = 0;
int Halloween_mode = 0;
int puzzle_solved[8] = {0};
int exploration_count[8] = {0};
int in_adventure = 0;
int quit_requested = 0;
