/*
** chat_random_posix.cpp - random bytes from getrandom.
*/
#include "chat_random.h"

#include <sys/random.h>

#include <cerrno>

int chat_random_bytes(unsigned char *pBytes, size_t nSize) {
  size_t nDone = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop resumes
  // from nDone.
  while (nDone < nSize) {
    ssize_t nGot = getrandom(pBytes + nDone, nSize - nDone, 0);
    if (nGot < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    nDone += (size_t)nGot;
  }
  return 1;
}
