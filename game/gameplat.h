/*
** gameplat.h - the few operating-system services the game needs outside the door kit.
*/
#ifndef GAMEPLAT_H
#define GAMEPLAT_H

#include <cstddef>

/* The running program's full path, as it was started (on Linux a link to the binary stays a link,
** so the game directory is the link's); 1 on success. */
int game_program_path(char *pszPath, size_t nSize);
/* Linux entry only: keeps argv[0] and the start directory for game_program_path. */
void game_note_invocation(const char *pszArgv0);
/* The directory separator of program paths on this platform. */
char game_path_separator(void);
/* The command line that starts the synchronisation program from the game directory. */
const char *game_sync_command(void);
/* Starts a program detached and hidden, never waited for; 1 when it started. */
int game_start_detached(const char *pszCommandLine);
/* Gives the chat configuration mode a console on standard input and output; 1 on success. */
int game_open_console(void);

/* This process's id. */
unsigned long game_process_id(void);
/*
** The start time of process nId on this machine, in a platform unit that only needs to compare
** equal for the same process: 1 with *pStart filled, 0 when no such process runs, -1 when it
** cannot be told (the process may well be running).
*/
int game_process_start(unsigned long nId, unsigned long long *pStart);
/* This machine's name, so a mark left by another machine is never judged by local ids; 1 on success. */
int game_host_name(char *pszName, size_t nSize);

#endif
