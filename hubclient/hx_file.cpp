// File helpers: reading a small file whole and replacing one atomically.
#include <cstdio>
#include <cstring>

#include "hubclient.h"
#include "hx_os.h"

/* The whole file in one read, refused unless its end was seen within size - 1 bytes. */
int hx_read(const char *path, char *buffer, size_t size) {
  if (!path || !buffer || size < 2) return 0;
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  size_t n = fread(buffer, 1, size - 1, f);
  int whole = !ferror(f) && feof(f);
  fclose(f);
  if (!whole) return 0;
  buffer[n] = 0;
  return 1;
}

/* Writes "%s.tmp" and moves it over path; on any failure the temporary file is removed. */
static int hx_replace_with(const char *path, const char *text, int owner_only) {
  if (!path || !text || strlen(path) + 5 > 259) return 0;
  char temporary[260];
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  FILE *f = hx_os_create_temporary(temporary, owner_only);
  if (!f) return 0;
  size_t length = strlen(text);
  int ok = fwrite(text, 1, length, f) == length;
  ok = ok && fflush(f) == 0;
  // A failed close can lose buffered data too, so it counts like a failed write.
  ok = fclose(f) == 0 && ok;
  if (!ok || hx_os_replace(temporary, path) == HX_OS_REPLACE_FAILED) {
    remove(temporary);
    return 0;
  }
  return 1;
}

int hx_atomic(const char *path, const char *text) { return hx_replace_with(path, text, 0); }

int hx_atomic_private(const char *path, const char *text) { return hx_replace_with(path, text, 1); }
