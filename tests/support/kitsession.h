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
** Starts the process's one session over a plain socket pair. Returns 1 when od_init left the kit
** running. The caller's end is TestKitPeer().
*/
int TestKitStartSocketSession(void);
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
