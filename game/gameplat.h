/*
** gameplat.h - the few operating-system services only the game needs, beside the
** shared ones of hx_os.h and the door kit.
*/
#ifndef GAMEPLAT_H
#define GAMEPLAT_H

#include <cstddef>
#include <cstdint>

/* The directory separator of program paths on this platform. */
char game_path_separator(void);
/* The command line that starts the synchronisation program from the game directory. */
const char *game_sync_command(void);
/* Gives the chat configuration mode a console on standard input and output; 1 on success. */
int game_open_console(void);

/*
** The start time of process nId on this machine, in a platform unit that only needs to compare
** equal for the same process: 1 with *pStart filled, 0 when no such process runs, -1 when it
** cannot be told (the process may well be running).
*/
int game_process_start(unsigned long nId, unsigned long long *pStart);
/* This machine's name, so a mark left by another machine is never judged by local ids; 1 on success. */
int game_host_name(char *pszName, size_t nSize);

/*
** The operating system's lock on a directory, shared by every process of this machine that asks for
** the same directory: a waiter sleeps in the system and wakes as soon as the holder lets go, and a
** holder that dies lets go by itself. 1 with *pnGate held, 0 when it stayed taken for nTimeoutMs,
** -1 when the system offers no such lock for the directory (the caller then waits its own way).
*/
int game_gate_take(const char *pszDirectory, int nTimeoutMs, intptr_t *pnGate);
void game_gate_release(intptr_t nGate);

#endif
