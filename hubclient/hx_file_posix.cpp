// Replacing a file on POSIX: the data reaches the disk, then the name, then the directory entry;
// the temporary file, owner-only for the files that hold the secret.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hx_file.h"

/* fsync the temporary file, rename it over path, fsync the directory holding path. The rename is the
   commit: once it succeeded the new text is what readers see, so a directory that cannot be synced
   does not turn the call into a failure. */
int hx_replace_file(const char *temporary, const char *path) {
  int fd = open(temporary, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  int synced = fsync(fd) == 0;
  close(fd);
  if (!synced || rename(temporary, path) != 0) return 0;
  char directory[260];
  const char *slash = strrchr(path, '/');
  if (slash) snprintf(directory, sizeof directory, "%.*s", (int)(slash - path + (slash == path)), path);
  else snprintf(directory, sizeof directory, ".");
  int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 1;
}

/* A left-over temporary file keeps its old mode through O_TRUNC, so the mode is set again. */
FILE *hx_create_temporary(const char *temporary, int owner_only) {
  mode_t mode = owner_only ? 0600 : 0644;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return nullptr;
  if (owner_only && fchmod(fd, mode) != 0) {
    close(fd);
    return nullptr;
  }
  FILE *f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
