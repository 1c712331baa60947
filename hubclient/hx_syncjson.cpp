// "hub/sync.json": its members, its one read and its one write.
#include "hx_syncjson.h"

#include <cstdio>
#include <cstring>

#include "hubclient.h"
#include "hx_os.h"

const char *const hx_syncjson_names[HX_SYNC_MEMBERS] = {"url", "game", "bbs", "secret", "outbox", "state"};

int hx_syncjson_read(const char *path, char *text, size_t size) { return hx_read(path, text, size); }

int hx_syncjson_get(const char *text, int member, char *out, size_t size) {
  if (member < 0 || member >= HX_SYNC_MEMBERS) return 0;
  return hx_json_get(text, hx_syncjson_names[member], out, size);
}

int hx_syncjson_present(const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return 0;
  fclose(file);
  return 1;
}

/*
** Every member reads back through hx_syncjson_get as the value set. The matcher takes the first
** textual occurrence of a name and keeps the byte after a backslash, so an old file's other text or
** a value the editor had to escape would make the readers see something else: refused instead.
*/
static int members_read_back(const char *text, const char *const values[HX_SYNC_MEMBERS]) {
  char value[HX_SYNCJSON_VALUE_SIZE];
  int same = 1;
  for (int member = 0; member < HX_SYNC_MEMBERS && same; ++member)
    same = hx_syncjson_get(text, member, value, sizeof value) && strcmp(value, values[member]) == 0;
  hx_os_wipe(value, sizeof value);
  return same;
}

int hx_syncjson_write(const char *base, const char *const values[HX_SYNC_MEMBERS], hx_syncjson_setter set_member,
                      char *out, size_t size) {
  const char *start = base[0] ? base : "{}";
  size_t length = strlen(start);
  if (length >= size) return 0;
  memcpy(out, start, length + 1);
  for (int member = 0; member < HX_SYNC_MEMBERS; ++member)
    if (!set_member(out, size, hx_syncjson_names[member], values[member])) return 0;
  return members_read_back(out, values);
}
