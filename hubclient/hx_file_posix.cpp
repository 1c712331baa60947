// Replacing a file on POSIX: the data reaches the disk, then the name, then the directory entry.
#include <fcntl.h>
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
