/*
** doorproc.h - end-to-end test support for what the host cannot do: start a door directly with a
** drop file the test wrote (as a BBS would, the door's end of a TCP connection inherited), and
** read a caller's connection in slices that tell a closed connection apart from a quiet one.
*/
#ifndef DOORPROC_H
#define DOORPROC_H

#include <string>
#include <vector>

/*
** A loopback TCP connection: *phCaller is the caller's end, *phDoor the end a door inherits (it
** stays open across exec). Returns 1, or 0 on failure.
*/
int DoorConnectionPair(int *phCaller, int *phDoor);
/*
** Starts args[0] with its arguments in directory cwd, hDoor inherited; closes hDoor here. Returns
** the process id, or 0.
*/
int DoorStart(const std::vector<std::string> &args, const std::string &cwd, int hDoor);
/* Waits for the door's exit code. Returns 1, or 0 when it did not end in time (it is then killed). */
int DoorWaitExit(int nProcess, int nTimeoutMs, int *pnExitCode);
/* Kills a door that is still running. */
void DoorKill(int nProcess);

/*
** Appends to *pSeen what arrives on hSocket within nTimeoutMs (returning early once something
** came). Returns 0 once the connection is closed, else 1. Any readable descriptor will do: a pipe's
** end, or a terminal's other side whose door has gone (EIO), reads as closed too.
*/
int CallerReadSome(int hSocket, int nTimeoutMs, std::string *pSeen);

#endif
