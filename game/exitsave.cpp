/*
** exitsave.cpp - the game's before-exit hook. The kit's kernel ends the process inside whatever kit
** call found the hang-up, the time limit or the idle limit, so the run never reaches its own save;
** the hook saves it instead, with the score earned so far, and says goodbye to the chat.
**
** The hook draws nothing: on a lost line there is nobody to see it, and the save itself needs no
** kit call.
*/
#include "exitsave.h"

#include "chat.h"
#include "config.h"
#include "doorkit.h"
#include "scores.h"
#include "state.h"

namespace hollox {

enum { kNoRunOwed = -1 };

/* The mode of the started run whose score nothing has saved yet, or kNoRunOwed. */
static int owed_run = kNoRunOwed;

/*
** Saves the owed run once, as a finished one: the score line, the outbox line and, for a daily,
** the day's lock line with the marker removed. A quit already chosen never saves. The chat worker
** is stopped as the lobby's own exit stops it, so the hub hears the caller leave.
*/
static void save_before_exit(void) {
  int mode = owed_run;
  owed_run = kNoRunOwed;
  int saved =
      mode != kNoRunOwed && !run_state.quit_requested && score_save(mode) != kScoreSaveFailed;
  qfen_chat_stop();
  if (saved) interbbs_sync_background();
}

void exit_save_install(void) { od_control.before_exit_hook = save_before_exit; }

void exit_save_run_started(int mode) { owed_run = mode; }

void exit_save_run_settled(void) { owed_run = kNoRunOwed; }

} // namespace hollox
