/*
** tcpcount.h - how many TCP segments with data a socket has received, as the system counts them:
** the number of packets a screen took, with no tracing of the sender.
*/
#ifndef TCPCOUNT_H
#define TCPCOUNT_H

#include "testnet.h"

/* Data segments received on the socket so far; -1 when the system does not tell. */
long TestSocketDataSegmentsIn(tTestSocket s);

#endif
