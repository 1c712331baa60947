/*
** bbshost_modes.h - the ways real BBS hosts hand a native door its caller on Linux, so that a door
** can be tried as each of them runs it: which drop files are written and how, and which line the
** door is given (the caller's own socket, a loopback socket the host relays, or a pseudo-terminal
** on its standard streams). Nothing here touches the operating system.
*/
#ifndef BBSHOST_MODES_H
#define BBSHOST_MODES_H

#include <cstddef>
#include <cstdint>

#include "bbshost.h"

enum tHostMode {
  kHostModePlain = 0, /* DOOR32.SYS comm type 2 naming the caller's socket (the default) */
  kHostModeWWIV,      /* every format at once; DOOR32.SYS comm type 0 beside the caller's socket */
  kHostModeSynchronet, /* socket door: DOOR32.SYS names a loopback socket the host relays */
  kHostModeMystic,    /* Linux DOOR32 door: the caller on a pty, DOOR32.SYS naming handle 0 */
  kHostModeEnigma     /* abracadabra with io: stdio: a pty, DOOR32.SYS comm type 2 handle -1 */
};

/* What the door is handed as its caller's line. */
enum tHostLine {
  kHostLineSocket,   /* the caller's own telnet socket, inherited */
  kHostLinePassthru, /* one end of a loopback TCP pair; the host does telnet on the caller's */
  kHostLinePty       /* a pseudo-terminal on descriptors 0, 1 and 2; the host does telnet */
};

/* How line 9 of DOOR32.SYS counts the caller's time. */
enum tHostTimeUnit { kHostMinutes, kHostSeconds, kHostFixed546 };

struct tHostModeDef {
  const char *pszName;
  tHostLine eLine;
  const char *pszDoor32Name; /* as the host spells it */
  int nCommType;             /* line 1 */
  int bHandleIsLine;         /* line 2 names the door's line; else nFixedHandle */
  int nFixedHandle;
  tHostTimeUnit eTime;
  const char *pszLineEnd;
  int bEveryFormat; /* DOOR.SYS, DORINFO1.DEF, CHAIN.TXT and CALLINFO.BBS beside DOOR32.SYS */
};

/* The definition of a mode; an unknown value gives the plain mode's. */
const tHostModeDef *HostModeDef(int eMode);
/* The mode called pszName. Returns 1 with it in *pnMode, or 0. */
int HostModeFromName(const char *pszName, uint64_t *pnMode);

#define HOST_DROP_MAX 5     /* files one mode writes */
#define HOST_DROP_SIZE 1024 /* one file's text, zero included */

struct tHostDropFile {
  const char *pszName;
  char szText[HOST_DROP_SIZE];
  size_t nLength;
};
/* A node's drop files; aFiles[0] is DOOR32.SYS, the file {dropfile} names. */
struct tHostDropSet {
  int nCount;
  tHostDropFile aFiles[HOST_DROP_MAX];
};

/*
** The drop files of the options' mode for one caller on node nNode whose line is descriptor hLine.
** Returns 1, or 0 when one does not fit.
*/
int HostDropFiles(const tHostOptions *pOptions, int nNode, int hLine, tHostDropSet *pSet);

/*
** The host's side of telnet on a relayed line (*pnState starts at 0). From the caller: commands and option negotiation
** are dropped, IAC IAC gives one 255, and the NUL of a CR NUL is dropped; pbtOut holds at least
** nLength bytes. To the caller: every 255 is doubled; pbtOut holds at least 2 * nLength bytes.
** Both return the bytes stored.
*/
size_t HostTelnetFromCaller(int *pnState, const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut);
size_t HostTelnetToCaller(const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut);

#endif
