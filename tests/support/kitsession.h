/*
** kitsession.h - brings the door kit up on a real loopback connection, as a BBS host would hand
** one over, and lets the test play the caller on the other end.
*/
#ifndef KITSESSION_H
#define KITSESSION_H

#include <string>
#include <utility>
#include <vector>

#include "testnet.h"

enum tTestTerminal { kTestPlain, kTestAnsi, kTestAvatar };

/*
** Starts the process's one session over a plain socket pair, the way a BBS starts a door: a
** DOOR32.SYS in a fresh directory names the socket, and the -SOCKET option's com_use_socket says
** it is a plain socket. Returns 1 when od_init left the kit running. The caller's end is
** TestKitPeer().
*/
int TestKitStartSocketSession(void);
/* The same with TCP_NODELAY set on the door's end before it is handed over, as some hosts do. */
int TestKitStartSocketSessionHostNoDelay(void);
/* The door's end of the socket pair of the last socket session started by the two above. */
tTestSocket TestKitDoorSocket(void);

/* A new, empty directory under the system's temporary directory; "" when none could be made. */
std::string TestKitTempDir(void);
/*
** Sets an environment variable for getenv and for child processes; a null value removes it.
** Returns 1 on success.
*/
int TestKitSetEnv(const char *pszName, const char *pszValue);
/* Runs pfCleanUp when the process ends normally, also when the door kit ends it. */
void TestKitAtProcessEnd(void (*pfCleanUp)(void));
/* Writes the bytes to a file (binary). Returns 1 on success. */
int TestKitWriteFile(const std::string &path, const std::string &bytes);
/* The whole file in binary; "" when it cannot be read. */
std::string TestKitReadFile(const std::string &path);
/* The whole file in text mode (line ends as the kit's text files read back); "(missing)" when it
** cannot be read. */
std::string TestKitReadText(const std::string &path);
/* Polls every 10 ms until the path exists; 1 when it did within nTimeoutMs. */
int TestKitWaitForFile(const std::string &path, int nTimeoutMs);

/*
** Presets od_control as a BBS does before it starts a door on a plain socket: a DOOR32.SYS for
** "Test Caller" (60 minutes, ANSI, node 1) naming the socket, and drop_file_path pointing at it.
** Returns 1 on success.
*/
int TestKitPrepareSocketDropFile(tTestSocket door);
/*
** Starts the session over a plain socket pair from a drop file of any format: pszName holding
** text, written to a fresh directory that drop_file_path then names (so the kit finds the file by
** its search). Every "{SOCKET}" in the text becomes the door's socket, which is also preset as the
** handed-over handle for the formats that cannot name one. The directory is kept for the test to
** look at the write-back; its path goes to *pDir when pDir is not null. Returns 1 when od_init
** left the kit running.
*/
int TestKitStartSocketSessionFrom(const char *pszName, const std::string &text, std::string *pDir);
/* The same with several files (name, bytes) in the directory, as a BBS writes a record and its
** companion file side by side. */
int TestKitStartSocketSessionFromFiles(const std::vector<std::pair<std::string, std::string>> &files,
                                       std::string *pDir);
/* The DOOR32.SYS text of TestKitPrepareSocketDropFile for a given node, with "{SOCKET}" in it. */
std::string TestKitDoor32Text(int nNode);

/* Starts a local session (remote speed 0): nothing is sent anywhere. */
int TestKitStartLocalSession(void);
tTestSocket TestKitPeer(void);

/* Switches the caller's terminal kind and forgets the current colour, as after a new visit. */
void TestKitSetTerminal(tTestTerminal eKind);
/* What the door sent since the last read (waits briefly for stragglers). */
std::string TestKitRead(void);
/* Discards whatever is waiting from the door. */
void TestKitDiscard(void);

#endif
