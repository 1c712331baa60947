/*
** bbshost_line.h - the door's end of a caller's line in the host modes that do not hand over the
** caller's own socket: a loopback TCP pair or a pseudo-terminal, and the relay that carries bytes
** between it and the caller (telnet done on the caller's side by the host, as those BBSes do).
*/
#ifndef BBSHOST_LINE_H
#define BBSHOST_LINE_H

#include <cstddef>

#include "bbshost.h"
#include "bbshost_modes.h"

struct tHostDoorLine {
  int hDoor;  /* what the door is given: the caller's socket, a loopback end, a pty's terminal side */
  int hRelay; /* the host's end, or -1 when the door has the caller's own socket */
  int bPty;   /* hDoor becomes the door's descriptors 0, 1 and 2 and its controlling terminal */
};

/*
** Opens the door's line for a caller on hSocket. The new descriptors are close-on-exec. Returns 1,
** or 0 with a reason in pszError.
*/
int HostOpenDoorLine(tHostLine eLine, int hSocket, tHostDoorLine *pLine, char *pszError, size_t nErrorSize);
/* Closes the host's copy of the door's end once the door has it (or did not start). */
void HostCloseDoorEnd(const tHostDoorLine *pLine, int hSocket);

/*
** Moves what is waiting from the caller to the door (bFromCaller) or back. Returns 0 when the side
** read from has gone: the caller hung up, or the door closed its end.
*/
int HostRelay(tHostNode *pNode, int bFromCaller);
/*
** Closes the host's end, so the door sees its line drop (end of input, or a hang-up on its pty);
** with bPassOnRest, what the door wrote before it ended goes to the caller first.
*/
void HostRelayClose(tHostNode *pNode, int bPassOnRest);

#endif
