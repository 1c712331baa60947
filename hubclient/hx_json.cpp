// JSON text helpers: escaping for a string and the simple member matcher.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "hubclient.h"
#include "hx_internal.h"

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

/* How a string value's escapes are read. */
enum { kEscapeKeepByte, kEscapeRefuse, kEscapeDecode };

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* The four hex digits after "\u"; -1 when they are not four hex digits. */
static long read_u_escape(const char *p) {
  long value = 0;
  for (int i = 0; i < 4; i++) {
    int digit = hex_digit(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

/* Decodes the escape after a backslash at *pp (which it advances) into one byte: ASCII as itself,
   anything else (a surrogate pair counting as one character) as "?", NUL as a space. 0 when the
   escape is malformed. */
static int decode_escape(const char **pp, char *out) {
  const char *p = *pp;
  char c = *p++;
  static const char simple_from[] = "\"\\/bfnrt", simple_to[] = "\"\\/\b\f\n\r\t";
  const char *simple = c ? strchr(simple_from, c) : nullptr;
  if (simple) {
    *out = simple_to[simple - simple_from];
  } else if (c == 'u') {
    long value = read_u_escape(p);
    if (value < 0) return 0;
    p += 4;
    if (value >= 0xD800 && value <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
      long low = read_u_escape(p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) p += 6;
    }
    *out = value == 0 ? ' ' : value < 0x80 ? (char)value : '?';
  } else {
    return 0;
  }
  *pp = p;
  return 1;
}

/* A string value up to the first unescaped quote. An escape keeps the byte after the backslash
   (kEscapeKeepByte), fails the copy (kEscapeRefuse) or is decoded (kEscapeDecode). */
static int copy_string(const char *p, char *out, size_t out_size, int escapes) {
  size_t n = 0;
  for (;;) {
    char c = *p++;
    if (c == 0) return 0;
    if (c == '"') break;
    if (c == '\\') {
      if (escapes == kEscapeRefuse) return 0;
      if (escapes == kEscapeDecode) {
        if (!decode_escape(&p, &c)) return 0;
      } else {
        c = *p++;
        if (c == 0) return 0;
      }
    }
    if (n + 1 >= out_size) return 0;
    out[n++] = c;
  }
  out[n] = 0;
  return 1;
}

int hx_json_copy_text(const char *after_quote, char *out, size_t out_size) {
  return copy_string(after_quote, out, out_size, kEscapeDecode);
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
static int json_get(const char *json, const char *name, char *out, size_t out_size, int escapes) {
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
  if (*p == '"') return copy_string(p + 1, out, out_size, escapes);
  return copy_raw(p, out, out_size);
}

int hx_json_get(const char *json, const char *name, char *out, size_t out_size) {
  return json_get(json, name, out, out_size, kEscapeKeepByte);
}

int hx_json_get_plain(const char *json, const char *name, char *out, size_t out_size) {
  return json_get(json, name, out, out_size, kEscapeRefuse);
}

int hx_json_get_text(const char *json, const char *name, char *out, size_t out_size) {
  return json_get(json, name, out, out_size, kEscapeDecode);
}
