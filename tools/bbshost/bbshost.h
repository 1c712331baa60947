/*
** bbshost.h - the local BBS host: lets a caller reach a door over telnet on this machine the way a
** real BBS would hand it over. Each caller gets a node of its own, a node directory holding a
** DOOR32.SYS, and a door process that inherits the caller's socket.
**
** This header holds what does not touch the operating system (options, the drop-file text, the node
** table, the door's argument vector); bbshost_posix.cpp holds the sockets and processes.
*/
#ifndef BBSHOST_H
#define BBSHOST_H

#include <cstddef>
#include <cstdint>

#define HOST_TEXT_MAX 60        /* a caller name, alias or BBS name, in bytes, without the zero */
#define HOST_PATH_MAX 512       /* any path the host builds, zero included */
#define HOST_ARG_MAX 64         /* door arguments, the door's own path included */
#define HOST_ARG_SIZE 1024      /* one expanded door argument, zero included */
#define HOST_NODE_MAX 64        /* callers served at once */
#define HOST_DOOR32_SIZE 512    /* the DOOR32.SYS text, zero included */
#define HOST_DROP_FILE_NAME "DOOR32.SYS"

#define HOST_DEFAULT_PORT 2323
#define HOST_DEFAULT_NODES 4
#define HOST_DEFAULT_WORK_DIR "bbshost-nodes"
#define HOST_DEFAULT_BBS_NAME "HOLLOX local host 1.0"
#define HOST_DEFAULT_CALLER "Local Caller"

/* What the host was told on its command line. */
struct tHostOptions {
  uint16_t nPort;                    /* 0: the system picks a free port (printed at start) */
  int nNodes;                        /* 1..HOST_NODE_MAX */
  int bOnce;                         /* serve one caller, then end with the door's exit code */
  int bCloseOnly;                    /* hang up by closing the socket only, without a shutdown */
  int bStdio;                        /* the door gets the caller on a pseudo-terminal as stdin/stdout */
  char szWorkDir[HOST_PATH_MAX];     /* node<N>/ directories are made here */
  char szDoorCwd[HOST_PATH_MAX];     /* the door's working directory (placeholders allowed); empty: the host's */
  char szCallerName[HOST_TEXT_MAX + 1];
  char szCallerAlias[HOST_TEXT_MAX + 1]; /* empty: the name */
  char szBBSName[HOST_TEXT_MAX + 1];
  uint32_t nBaud;                    /* never 0: a door reads speed 0 as a local session */
  uint16_t nUserNumber;
  uint16_t nSecurity;
  int16_t nTimeLeft;                 /* minutes, 0..32767 */
  int nEmulation;                    /* 0 plain, 1 ANSI, 2 AVATAR, 3 RIP */
  int nDoorArgCount;                 /* apszDoorArgs[0] is the door program */
  const char *apszDoorArgs[HOST_ARG_MAX];
};

enum { kHostParseOk = 0, kHostParseHelp, kHostParseError };

/* Fills pOptions with the defaults. */
void HostOptionsDefaults(tHostOptions *pOptions);

/*
** Reads the host's command line (argv[0] is skipped): options first, then the door program and its
** arguments, which are kept as given (they point into argv). "--" ends the options early. Returns
** kHostParseOk, kHostParseHelp for --help, or kHostParseError with a message in pszError.
*/
int HostParseOptions(int argc, const char *const *argv, tHostOptions *pOptions, char *pszError,
                     size_t nErrorSize);

/* The --help text. */
const char *HostUsageText(void);

/*
** The DOOR32.SYS text for one caller on node nNode whose socket is descriptor hSocket: eleven CR LF
** lines. Returns its length, or 0 when it does not fit in nSize bytes.
*/
size_t HostDoor32Text(const tHostOptions *pOptions, int nNode, int hSocket, char *pszOut,
                      size_t nSize);

/* The node table: which nodes have a caller, and that caller's door process and socket. */
struct tHostNode {
  int bBusy;
  int64_t nProcess;
  int hSocket;
};
struct tHostNodes {
  int nCount;
  tHostNode aNodes[HOST_NODE_MAX]; /* node N is aNodes[N - 1] */
};

void HostNodesInit(tHostNodes *pNodes, int nCount);
/* Takes the lowest free node; returns its number, or 0 when every node is busy. */
int HostNodeAcquire(tHostNodes *pNodes);
/* Frees node nNode; a number that is not a busy node is ignored. */
void HostNodeRelease(tHostNodes *pNodes, int nNode);
/* The node whose door is process nProcess, or 0. */
int HostNodeOfProcess(const tHostNodes *pNodes, int64_t nProcess);
/* How many nodes have a caller. */
int HostNodesBusy(const tHostNodes *pNodes);

/* What the placeholders of the door's arguments stand for on one node. */
struct tHostPlaceholders {
  int nNode;
  int hSocket;
  const char *pszNodeDir;
  const char *pszDropFile;
};

/*
** Copies pszTemplate to pszOut with {node}, {socket}, {nodedir} and {dropfile} replaced; any other
** text, braces included, is copied as it is. Returns 1, or 0 when the result does not fit.
*/
int HostExpandPlaceholders(const char *pszTemplate, const tHostPlaceholders *pValues, char *pszOut,
                           size_t nSize);

/* The door's argument vector for one node, built before the process starts. */
struct tHostDoorCommand {
  char aszArgs[HOST_ARG_MAX][HOST_ARG_SIZE];
  char *apszArgv[HOST_ARG_MAX + 1]; /* null-terminated */
  char szCwd[HOST_PATH_MAX];        /* empty: the host's own */
};

/* Expands the door's arguments and working directory for one node. Returns 1, or 0 when one is too long. */
int HostBuildDoorCommand(const tHostOptions *pOptions, const tHostPlaceholders *pValues,
                         tHostDoorCommand *pCommand);

/* The node's directory and drop-file paths. Returns 1, or 0 when a path does not fit. */
int HostNodePaths(const tHostOptions *pOptions, int nNode, char *pszNodeDir, char *pszDropFile,
                  size_t nSize);

/*
** Makes the node directory (and the work directory above it) and writes the drop file in it,
** replacing an older one. Returns 1, or 0 with a reason in pszError.
*/
int HostWriteDropFile(const char *pszNodeDir, const char *pszDropFile, const char *pchText,
                      size_t nLength, char *pszError, size_t nErrorSize);

/* ---- --stdio: the caller bridged to the door's pseudo-terminal ---- */

/* The telnet side of the bridge, as a standard input/output host does it for the door. */
struct tHostTelnetIn {
  int nState;
};
/*
** Turns nLength bytes from the caller into what the door's terminal gets, in pbtOut (at least
** nLength bytes): telnet commands, options and subnegotiations dropped, IAC IAC one 255, and CR LF
** or CR NUL one CR, also across calls. Returns the count.
*/
size_t HostTelnetFilter(tHostTelnetIn *pState, const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut);
/* The door's output for a telnet caller, in pbtOut (2 * nLength bytes): each 255 doubled. */
size_t HostTelnetEscape(const uint8_t *pbtIn, size_t nLength, uint8_t *pbtOut);

/* Runs the host until it is stopped (or, with --once, until its one caller left); the exit code. */
int HostServe(tHostOptions *pOptions);

#endif
