/*
** kitsession.h - brings the door kit up on a real loopback connection, as a BBS host would hand
** one over, and lets the test play the caller on the other end.
*/
#ifndef KITSESSION_H
#define KITSESSION_H

#include <string>

#include "testnet.h"

enum tTestTerminal { kTestPlain, kTestAnsi, kTestAvatar };

/*
** Starts the process's one session over a plain socket pair, the way a BBS starts a door: a
** DOOR32.SYS in a fresh directory names the socket, and the -SOCKET option's com_use_socket says
** it is a plain socket. Returns 1 when od_init left the kit running. The caller's end is
** TestKitPeer().
*/
int TestKitStartSocketSession(void);

/* A new, empty directory under the system's temporary directory; "" when none could be made. */
std::string TestKitTempDir(void);
/*
** Sets an environment variable for getenv and for child processes; a null value removes it.
** Returns 1 on success.
*/
int TestKitSetEnv(const char *pszName, const char *pszValue);
/* Writes the bytes to a file (binary). Returns 1 on success. */
int TestKitWriteFile(const std::string &path, const std::string &bytes);

/*
** Presets od_control as a BBS does before it starts a door on a plain socket: a DOOR32.SYS for
** "Test Caller" (60 minutes, ANSI, node 1) naming the socket, and drop_file_path pointing at it.
** Returns 1 on success.
*/
int TestKitPrepareSocketDropFile(tTestSocket door);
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
