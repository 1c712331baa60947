/*
** exitsave.h - the score of a run in progress, kept when the door kit ends the visit on its own
** (the caller hung up, the time ran out, the caller sat idle, the SysOp hung up): the kit calls the
** game back just before it ends the process, and the run is saved there as its own end would.
*/
#ifndef EXITSAVE_H
#define EXITSAVE_H

namespace hollox {

/* Hands the kit the game's before-exit hook; once, after od_init. */
void exit_save_install(void);

/* A run of this mode (kRunStory or kRunDaily) has started: from now on an unplanned end saves it. */
void exit_save_run_started(int mode);

/* The run's own end has taken over: it saves the score itself, or a quit gave the score up. */
void exit_save_run_settled(void);

} // namespace hollox

#endif
