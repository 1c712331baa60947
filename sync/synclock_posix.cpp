/*
** synclock_posix.cpp - the one-uploader lock on Linux: a non-blocking flock on a lock file of the
** installation, "hub/sync-upload.lock" in the game directory, so the uploads of two BBSes run by one
** account never wait for each other. The file is opened without following a symbolic link and must
** be a regular file of this user, so nobody else can plant or share it. The lock lasts while the
** descriptor is open.
*/
#include "synclock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

static int nSyncLockFd = -1;

/* Relative to the game directory, the current directory of every run. */
static const char kSyncLockPath[] = "hub/sync-upload.lock";

/* Opens the lock file safely: no symlink, a regular file owned by this user. -1 on failure. */
static int lock_open(const char *path) {
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

int sync_lock_take(void) {
  int fd = lock_open(kSyncLockPath);
  if (fd < 0) return kSyncLockFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    nSyncLockFd = fd;
    return kSyncLockOwned;
  }
  int busy = errno == EWOULDBLOCK;
  close(fd);
  return busy ? kSyncLockBusy : kSyncLockFailed;
}

void sync_lock_release(void) {
  if (nSyncLockFd < 0) return;
  flock(nSyncLockFd, LOCK_UN);
  close(nSyncLockFd);
  nSyncLockFd = -1;
}
