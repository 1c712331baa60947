/*
** entry.h - the door game's entry: the mode choice, the start-up of a visit and the lobby.
*/
#ifndef ENTRY_H
#define ENTRY_H

/* Runs the program for one command line; the result is the exit code of the chat configuration
** mode (the door mode ends the process through the door kit). */
int game_main(const char *pszCommandLine, int nShowCommand);

#endif
