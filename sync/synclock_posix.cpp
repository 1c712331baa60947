/*
** synclock_posix.cpp - the one-uploader lock on Linux: a non-blocking flock on a per-user lock
** file, "$XDG_RUNTIME_DIR/hollox-native-sync.lock" or else "/tmp/hollox-native-sync-<uid>.lock".
** The file is opened without following a symbolic link and must be a regular file of this user,
** so nobody else can plant or share it. The lock lasts while the descriptor is open.
*/
#include "synclock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

static int nSyncLockFd = -1;

/* The lock file's path; 1 when it fits. */
static int lock_path(char *path, size_t size) {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  int length;
  if (runtime != nullptr && runtime[0] == '/')
    length = snprintf(path, size, "%s/hollox-native-sync.lock", runtime);
  else
    length = snprintf(path, size, "/tmp/hollox-native-sync-%lu.lock", (unsigned long)geteuid());
  return length > 0 && (size_t)length < size ? 1 : 0;
}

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
  char path[4096];
  if (!lock_path(path, sizeof path)) return kSyncLockFailed;
  int fd = lock_open(path);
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
