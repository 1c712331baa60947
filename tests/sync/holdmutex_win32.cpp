// A test helper for the win32 tree: holds the named mutex "Local\HolloxNativeSync" the way a
// running HOLLOX-SYNC does, prints "held" once it owns it, and lets go when standard input ends.
#include <windows.h>

#include <cstdio>

int main(void) {
  HANDLE hMutex = CreateMutexA(nullptr, FALSE, "Local\\HolloxNativeSync");
  if (hMutex == nullptr || WaitForSingleObject(hMutex, 5000) != WAIT_OBJECT_0) {
    printf("failed %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  ReleaseMutex(hMutex);
  CloseHandle(hMutex);
  return 0;
}
