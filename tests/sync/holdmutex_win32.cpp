// A test helper for the win32 tree: takes HOLLOX-SYNC's own one-uploader lock (the installation's
// named mutex) for the game directory it runs in, the way a running HOLLOX-SYNC does, prints "held"
// once it owns it, and lets go when standard input ends.
#include <windows.h>

#include <cstdio>

#include "synclock.h"

int main(void) {
  int lock = kSyncLockBusy;
  for (int tries = 0; tries < 50 && lock == kSyncLockBusy; tries++) {
    lock = sync_lock_take();
    if (lock == kSyncLockBusy) Sleep(100);
  }
  if (lock != kSyncLockOwned) {
    printf("failed %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  sync_lock_release();
  return 0;
}
