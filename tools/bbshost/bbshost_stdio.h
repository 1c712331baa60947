/*
** bbshost_stdio.h - the --stdio nodes inside the host's Linux part: each door runs on a
** pseudo-terminal of its own (its standard input, output and error, and its controlling terminal),
** and the host copies bytes between that terminal and the caller's socket, doing the telnet side
** itself (bbshost_bridge.cpp), as ENiGMA and Synchronet's Standard I/O do.
*/
#ifndef BBSHOST_STDIO_H
#define BBSHOST_STDIO_H

#include <cstddef>

#include "bbshost.h"

struct pollfd;

/*
** Opens node nNode's pseudo-terminal, 80 x 25, with the kernel's default (cooked, echoing)
** settings, and keeps the caller's socket for the bridge. Returns the terminal side for the door
** (close-on-exec), or -1 with a reason in pszError.
*/
int HostStdioOpen(int nNode, int hSocket, char *pszError, size_t nErrorSize);
/* The door started (bStarted 1) or not: the host's copy of the terminal side is closed either way,
** and a node whose door did not start is forgotten. */
void HostStdioDoorStarted(int nNode, int hTerminal, int bStarted);
/* Adds the descriptors the bridge waits on to aPoll (room for nRoom). Returns how many it added. */
int HostStdioPollFds(struct pollfd *aPoll, int nRoom);
/*
** Moves what arrived (the entries HostStdioPollFds added, with their results). A caller who hung up
** closes the door's terminal and the door is sent SIGHUP.
*/
void HostStdioService(const tHostNodes *pNodes, const struct pollfd *aPoll, int nCount);
/* The door of node nNode ended: what it left on its terminal goes to the caller, then the terminal
** is closed. */
void HostStdioDoorEnded(int nNode);

#endif
