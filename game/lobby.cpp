/*
** lobby.cpp - the lobby menu with its idle figure, and the October welcome and opening.
*/
#include "lobby.h"

#include <cstdio>

#include "art.h"
#include "calendar.h"
#include "chat.h"
#include "doorkit.h"
#include "hall.h"
#include "keyinput.h"
#include "profile.h"
#include "run.h"
#include "screen.h"
#include "state.h"

namespace hollox {

/* The ten opening scenes. */
static const char *const lines[10] = {
    "OCTOBER. THE LAST LIGHT OF THE HARVEST.",
    "A ROADSIDE FARM STAND. ONE PERFECT PUMPKIN.",
    "THE FARMER WHISPERS: DON'T TAKE THAT ONE.",
    "YOU PAY ANYWAY. IT ROLLS INTO THE BACK SEAT.",
    "MILES LATER, THE RADIO DIES MID-SONG.",
    "THE SKY TURNS BLACK. THE AIR GOES COLD.",
    "SCRATCH... SCRATCH... FROM BEHIND YOUR SEAT.",
    "TWO YELLOW EYES OPEN IN THE REARVIEW MIRROR.",
    "HOLLOX GRINS. THE DOORS LOCK THEMSELVES.",
    "THE HARVEST HAS TEETH. SURVIVE THE NIGHT.",
};

static const char *opening_title(int nScene) {
  if (nScene <= 3) return "THE PUMPKIN STAND";
  if (nScene <= 6) return "THE ROAD HOME";
  return "THE AWAKENING";
}

/* Six seconds of polling; 1 when the caller has pressed Q twice in a row (across scenes too). */
static int opening_wait(int *pnSkip) {
  for (int i = 0; i < 60; ++i) {
    int chKey = game_key_upper(0);
    if (chKey == 'Q') {
      if (++*pnSkip >= 2) return 1;
    } else if (chKey != kNoKey) {
      *pnSkip = 0;
    }
    od_sleep(100);
  }
  return 0;
}

static void play_opening(void) {
  play_tune("MFT120O3L8C.E.G.C");
  int nSkip = 0;
  for (int i = 0; i < 10 && od_carrier(); ++i) {
    header(opening_title(i));
    hollox_art(47, 4, i <= 6 ? 0 : 2);
    prose_narrow(8, i <= 6 ? 14 : 12, lines[i]);
    put(3, 19, 8, "Q TWICE: SKIP TO GAME LOBBY");
    if (opening_wait(&nSkip)) return;
  }
}

void october_welcome(void) {
  header("THE NIGHT IT BEGAN");
  put(3, 6, 14, "WELCOME TO THE HARVEST, SURVIVOR.");
  render_handle(3, 8, run_state.display_handle);
  put(3, 11, 11, "[G] GO STRAIGHT TO THE LOBBY");
  put(3, 13, 14, "[W] WATCH THE 60-SECOND OPENING");
  while (od_carrier()) {
    int chKey = game_key_upper(kKeyWaitForever);
    if (chKey == 'W') {
      play_opening();
      return;
    }
    if (chKey == 'G') return;
  }
}

/* The lobby screen for the live month. */
void draw_lobby(void) {
  season_bind();
  int bHalloween = season_is_halloween_night();
  const season_record *pSeason = &seasons[season_index];
  header(bHalloween ? "A HALLOWEEN NIGHTMARE" : pSeason->title);
  int nVariant = bHalloween ? 2 : 0;
  if (season_index == kOctober)
    hollox_art(47, 4, nVariant);
  else
    seasonal_draw(47, nVariant);
  put(3, 5, 14, season_index == kOctober ? "THE HARVEST HAS TEETH." : pSeason->month_name);
  prose_narrow(7, 7,
               season_index == kOctober
                   ? "You brought home a pumpkin. Something else came home with you."
                   : pSeason->goal);
  put(3, 11, 11, "[S] STORY - 8 MONTHLY STAGES");
  put(3, 13, 14, "[D] DAILY - ONE DATED CHALLENGE");
  put(3, 15, 10, "[H] HALL OF FAME (STORY / DAILY)");
  put(3, 17, 7, "[Q] RETURN TO BBS");
  if (bHalloween) {
    put(3, 19, 14, "HALLOWEEN: FINAL BOSS, EXTRA DAMAGE!");
  } else {
    char szLine[80];
    snprintf(szLine, sizeof szLine, "%s %02d, %04d UTC - NEW MONTH, NEW STORY", pSeason->month_name,
             season_day, season_year);
    /* The picture reaches down beside this row: a long month name wraps its last word to row 20. */
    prose(19, 14, szLine, kLowerSideWidth);
  }
  /* Columns 3-45, like the date line: the picture stands beside row 21 too. */
  qfen_chat_status(21, 3, kLowerSideWidth);
}

/* The small figure that walks along row 21 while the lobby sits idle. */
static void walk_figure(int bToggle) {
  for (int nColumn = 4; nColumn <= 36; nColumn += 2) {
    put(nColumn, 21, bToggle ? 7 : 8, bToggle ? " .-.-. " : " /\\_/\\ ");
    od_sleep(65);
    od_set_color(0, 0);
    od_set_cursor(21, nColumn);
    od_disp_str("        ");
  }
}

enum { kLobbyIdleTickMs = 1000, kLobbyFigureIdleMs = 8000 };

/* Waits for a key, folded to upper case, in idle seconds of the kit's timed input, so a key is
** answered as soon as it arrives. With chat on, the chat line is refreshed every idle second (row
** 21 is then the chat's, so the figure stays home); otherwise the figure walks after every 8 idle
** seconds. kNoKey once the caller is gone. */
static int wait_lobby_key(void) {
  int nIdleMs = 0;
  int bToggle = 0;
  for (;;) {
    int chKey = game_key_upper(kLobbyIdleTickMs);
    if (chKey != kNoKey || !od_carrier()) return chKey;
    nIdleMs += kLobbyIdleTickMs;
    if (qfen_chat_enabled()) qfen_chat_status(21, 3, kLowerSideWidth);
    if (nIdleMs >= kLobbyFigureIdleMs) {
      if (!qfen_chat_enabled()) walk_figure(bToggle);
      bToggle = !bToggle;
      nIdleMs = 0;
    }
  }
}

void lobby(void) {
  while (od_carrier()) {
    draw_lobby();
    int chKey = wait_lobby_key();
    if (chKey == 'Q' || chKey == kEscapeKey) return;
    if (chKey == 'S')
      run(kRunStory);
    else if (chKey == 'D')
      run(kRunDaily);
    else if (chKey == 'H')
      hall();
    else if (chKey == 'C' && qfen_chat_enabled())
      qfen_chat_room();
    run_state.quit_requested = 0;
  }
}

} // namespace hollox
