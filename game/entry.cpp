/*
** entry.cpp - the program's entry: the chat configuration mode or a door visit, and the start-up
** of a visit up to the lobby.
*/
#include "entry.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "art.h"
#include "calendar.h"
#include "chat.h"
#include "config.h"
#include "doorkit.h"
#include "exitsave.h"
#include "gameplat.h"
#include "hollox_version.h"
#include "keyinput.h"
#include "lobby.h"
#include "plainterm.h"
#include "profile.h"
#include "screen.h"
#include "state.h"

using namespace hollox; /* game_main is the program's door into the game */

/* The chat configuration mode never starts the door kit. */
static int is_chat_config_mode(const char *pszCommandLine) {
  return strstr(pszCommandLine, "--chat-config") != nullptr ||
         strstr(pszCommandLine, "--chat-enable") != nullptr ||
         strstr(pszCommandLine, "--chat-disable") != nullptr;
}

/* The SysOp's chat setup answers through the console and never starts the door kit; its result is
** the exit code. */
static int run_chat_config(const char *pszCommandLine) {
  game_open_console();
  init_storage();
  load_config();
  int nSwitch = -1;
  if (strstr(pszCommandLine, "--chat-enable") != nullptr)
    nSwitch = 1;
  else if (strstr(pszCommandLine, "--chat-disable") != nullptr)
    nSwitch = 0;
  return qfen_chat_config(bbs_name, "hollox", nSwitch);
}

static void fill_control_block(int nShowCommand) {
  snprintf(od_control.program_name, sizeof od_control.program_name, "%s", "HOLLOX - Calenvale");
  snprintf(od_control.program_version, sizeof od_control.program_version, "%s", HOLLOX_VERSION);
  od_control.always_clear = 1;
  od_control.show_command = nShowCommand;
}

/* The BBS gave no caller identity: nothing can be kept for this caller. */
static void refuse_unknown_caller(void) {
  header("BBS CALLER ID REQUIRED");
  put(3, 7, 12, "No caller identity in BBS drop file.");
  put(3, 9, 14, "Check drop file and DoorKit setup.");
  waitc();
  od_exit(1, 0);
}

static void check_maintenance(void) {
  FILE *pFile = fopen(".hollox-maintenance", "r");
  if (pFile == nullptr) return;
  fclose(pFile);
  od_disp_str("HOLLOX is being updated. Please return shortly.\r\n");
  od_exit(0, 0);
}

/* 1 with profile_path made from the caller's identity; 0 when the BBS named no caller. */
static int identify_caller(void) {
  const char *pszIdentity = od_get_user_id();
  if (pszIdentity == nullptr || pszIdentity[0] == '\0') return 0;
  make_profile_path(pszIdentity);
  return 1;
}

/* Every visit asks whether the caller's terminal plays ANSI music. */
static void ask_music(void) {
  header("SYNCTERM ANSI MUSIC");
  put(3, 5, 14, "HOLLOX CAN PLAY ANSI MUSIC NOTES.");
  put(3, 7, 11, "[T] TEST MELODY");
  put(3, 9, 11, "[Y] ENABLE SOUND  [N] SILENT");
  put(3, 12, 7, "Requires ANSI music-capable terminal.");
  put(3, 14, 8, "SyncTERM: enable ANSI music in setup.");
  while (od_carrier()) {
    int chKey = game_key_upper(kKeyWaitForever);
    if (chKey == 'Y') {
      sound_enabled = 1;
      return;
    }
    if (chKey == 'N') {
      sound_enabled = 0;
      return;
    }
    if (chKey == 'T') {
      sound_enabled = 1;
      play_tune("MFT150O4L8CDEFGAB>C");
      put(3, 19, 14, "Did you hear the scale? Choose Y/N.");
    }
  }
}

static void seed_random(void) {
  seasonal_rng_state = (uint32_t)time(nullptr);
  if (seasonal_rng_state == 0) seasonal_rng_state = 1;
}

/* One door visit; it ends inside the door kit. */
static int run_door(const char *pszCommandLine, int nShowCommand) {
  fill_control_block(nShowCommand);
  od_parse_cmd_line(pszCommandLine);
  od_init();
  exit_save_install();
  init_storage();
  check_maintenance();
  plain_terminal_check();
  load_config();
  season_bind();
  interbbs_sync_background();
  if (!identify_caller()) {
    refuse_unknown_caller();
    return 1;
  }
  ask_music();
  seed_random();
  profile_setup();
  if (season_index == kOctober) october_welcome();
  qfen_chat_start(run_state.player, od_get_user_id(), "hollox");
  lobby();
  qfen_chat_stop();
  interbbs_sync_background();
  od_exit(0, 0);
  return 0;
}

int game_main(const char *pszCommandLine, int nShowCommand) {
  if (pszCommandLine == nullptr) pszCommandLine = "";
  if (is_chat_config_mode(pszCommandLine)) return run_chat_config(pszCommandLine);
  return run_door(pszCommandLine, nShowCommand);
}
