/*
 * Builds a connected loopback pair and two string readers from per-platform socket primitives; the
 * readers hand back whatever they gathered once a wait times out or a receive returns 0 or less.
 */
#include "testnet.h"

/* A listener, a connection to it and the accepted end: the door's side and the caller's. */
int TestSocketPairOpen(tTestSocket *pDoorSide, tTestSocket *pPeerSide) {
  tTestSocket listener = 0;
  int nPort = 0;
  if (!TestListenOpen(&listener, &nPort)) return 0;
  tTestSocket peer = 0, door = 0;
  int bOk = TestSocketConnectLoopback(nPort, &peer);
  // Connecting before accepting works on one thread because the listener's backlog completes the
  // connection.
  bOk = bOk && TestListenAccept(listener, 5000, &door);
  TestSocketClose(listener);
  if (!bOk) {
    if (peer != 0) TestSocketClose(peer);
    return 0;
  }
  *pDoorSide = door;
  *pPeerSide = peer;
  return 1;
}

int TestSocketSendText(tTestSocket s, const std::string &text) {
  return TestSocketSend(s, text.data(), text.size());
}

std::string TestSocketRead(tTestSocket s, int nFirstMs, int nQuietMs) {
  std::string out;
  int nWait = nFirstMs;
  char buf[4096];
  while (TestSocketWaitReadable(s, nWait)) {
    long n = TestSocketReceive(s, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, (size_t)n);
    nWait = nQuietMs;
  }
  return out;
}

std::string TestSocketReadExactly(tTestSocket s, size_t nWanted, int nTimeoutMs) {
  std::string out;
  char buf[4096];
  while (out.size() < nWanted && TestSocketWaitReadable(s, nTimeoutMs)) {
    // Never asks for more than is missing, so later bytes stay in the socket: with 5000 wanted, a
    // full first read of 4096 leaves 904 to ask for.
    size_t room = nWanted - out.size();
    long n = TestSocketReceive(s, buf, room < sizeof buf ? room : sizeof buf);
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
  return out;
}
