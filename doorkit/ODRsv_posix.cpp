/*
** ODRsv_posix.cpp - the reservation file on Linux: open file description locks, which, like
** Windows byte-range locks, belong to the open file rather than to the whole process.
*/
#include "ODRsvPlat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* Open file description locks where the system has them, classic record locks otherwise. */
#ifdef F_OFD_SETLK
static const int kODRsvSetLock = F_OFD_SETLK;
#else
static const int kODRsvSetLock = F_SETLK;
#endif

int ODRsvPlatOpen(const char *pszPath, tODRsvFile *phFile) {
  for (int nTry = 0; nTry < 2; ++nTry) {
    int fd = open(pszPath, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      *phFile = fd;
      return 1;
    }
    if (errno != ENOENT) return 0;
    fd = open(pszPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue; /* another session created it first */
      return 0;
    }
    /* Best effort: the header is completed under the file lock, whatever this leaves. */
    static const unsigned char abtZero[128] = {};
    (void)!pwrite(fd, abtZero, sizeof abtZero, 0);
    *phFile = fd;
    return 1;
  }
  return 0;
}

void ODRsvPlatClose(tODRsvFile hFile) {
  if (hFile >= 0) close((int)hFile);
}

/* One lock request of the given type over the range. */
static int ODRsvPlatLockRange(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength, short nType) {
  struct flock Lock = {};
  Lock.l_type = nType;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = (off_t)nOffset;
  Lock.l_len = (off_t)nLength;
  Lock.l_pid = 0;
  return fcntl((int)hFile, kODRsvSetLock, &Lock);
}

int ODRsvPlatTryLock(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength) {
  if (ODRsvPlatLockRange(hFile, nOffset, nLength, F_WRLCK) == 0) return 1;
  return errno == EAGAIN || errno == EACCES ? 0 : -1;
}

void ODRsvPlatUnlock(tODRsvFile hFile, uint64_t nOffset, uint32_t nLength) {
  ODRsvPlatLockRange(hFile, nOffset, nLength, F_UNLCK);
}

int ODRsvPlatRead(tODRsvFile hFile, uint64_t nOffset, void *pBuffer, uint32_t nLength) {
  ssize_t nRead = pread((int)hFile, pBuffer, nLength, (off_t)nOffset);
  return nRead == (ssize_t)nLength;
}

int ODRsvPlatWrite(tODRsvFile hFile, uint64_t nOffset, const void *pBuffer, uint32_t nLength) {
  ssize_t nWritten = pwrite((int)hFile, pBuffer, nLength, (off_t)nOffset);
  return nWritten == (ssize_t)nLength;
}

int ODRsvPlatSize(tODRsvFile hFile, uint64_t *pnSize) {
  struct stat Info;
  if (fstat((int)hFile, &Info) != 0 || Info.st_size < 0) return 0;
  *pnSize = (uint64_t)Info.st_size;
  return 1;
}

uint32_t ODRsvPlatProcessId(void) { return (uint32_t)getpid(); }
