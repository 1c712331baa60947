/*
** state.cpp - the game's process-wide state.
*/
#include "state.h"

char bbs_name[64] = "Q-FEN ONLINE";
int interbbs_enabled = 0;
int storage_ok = 0;
char profile_path[128] = "";
int sound_enabled = 0;

namespace hollox {

run_state_record run_state;

} // namespace hollox
