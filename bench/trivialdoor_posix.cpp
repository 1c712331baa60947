/*
** trivialdoor - the baseline of the door start figures: the least a door can do. It reads the
** socket number from line 2 of the DOOR32.SYS named by "-D <file>", writes a first screen to it and
** waits for a key or the caller's hang-up. No kit, no libraries beyond the C++ runtime.
*/
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 3 || strcmp(argv[1], "-D") != 0) return 2;
  FILE *pDrop = fopen(argv[2], "r");
  if (pDrop == nullptr) return 2;
  char szLine[256] = "";
  int hSocket = -1;
  for (int nLine = 1; nLine <= 2 && fgets(szLine, sizeof szLine, pDrop) != nullptr; ++nLine)
    if (nLine == 2) hSocket = atoi(szLine);
  fclose(pDrop);
  if (hSocket <= 0) return 2;
  static const char kScreen[] = "\x1b[2J\x1b[HHello from the trivial door.\r\nPress a key.\r\n";
  if (send(hSocket, kScreen, sizeof kScreen - 1, MSG_NOSIGNAL) < 0) return 1;
  struct pollfd wait = {hSocket, POLLIN, 0};
  poll(&wait, 1, 60000);
  close(hSocket);
  return 0;
}
