// JSON text helpers: escaping for a string and the simple member matcher.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "hubclient.h"

/* Copies source with '"' and '\' escaped; any control byte fails the call instead of being escaped. */
int hx_escape(const char *source, char *dest, size_t dest_size) {
  if (!source || !dest || dest_size == 0) return 0;
  size_t written = 0;
  for (const unsigned char *p = (const unsigned char *)source; *p; p++) {
    if (*p < 0x20 || *p == 0x7F) return 0;
    if (*p == '"' || *p == '\\') {
      if (written + 2 >= dest_size) return 0;
      dest[written++] = '\\';
    } else if (written + 1 >= dest_size) {
      return 0;
    }
    dest[written++] = (char)*p;
  }
  dest[written] = 0;
  return 1;
}

/* A string value up to the first unescaped quote; a backslash keeps the next byte and is dropped,
   or, without allow_escapes, fails the copy. */
static int copy_string(const char *p, char *out, size_t out_size, int allow_escapes) {
  size_t n = 0;
  for (;;) {
    char c = *p++;
    if (c == 0) return 0;
    if (c == '"') break;
    if (c == '\\') {
      if (!allow_escapes) return 0;
      c = *p++;
      if (c == 0) return 0;
    }
    if (n + 1 >= out_size) return 0;
    out[n++] = c;
  }
  out[n] = 0;
  return 1;
}

/* A bare value up to the first delimiter or the end of the text. */
static int copy_raw(const char *p, char *out, size_t out_size) {
  size_t n = strcspn(p, ",}\r\n \t");
  if (n + 1 > out_size) return 0;
  memcpy(out, p, n);
  out[n] = 0;
  return 1;
}

/* The value after the first occurrence of "name" and a colon. Only that first occurrence counts, even
   when it is a string value or sits in a nested object: the files read this way are our own. */
static int json_get(const char *json, const char *name, char *out, size_t out_size, int allow_escapes) {
  if (!json || !name || !out || out_size == 0) return 0;
  char pattern[128];
  snprintf(pattern, sizeof pattern, "\"%s\"", name);
  const char *p = strstr(json, pattern);
  if (!p) return 0;
  p += strlen(pattern);
  while (*p && isspace((unsigned char)*p)) p++;
  if (*p != ':') return 0;
  p++;
  while (*p && isspace((unsigned char)*p)) p++;
  if (*p == 0) {
    out[0] = 0;
    return 1;
  }
  if (*p == '"') return copy_string(p + 1, out, out_size, allow_escapes);
  return copy_raw(p, out, out_size);
}

int hx_json_get(const char *json, const char *name, char *out, size_t out_size) {
  return json_get(json, name, out, out_size, 1);
}

int hx_json_get_plain(const char *json, const char *name, char *out, size_t out_size) {
  return json_get(json, name, out, out_size, 0);
}
