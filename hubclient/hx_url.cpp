// URL and header checks of the request routine, counted in UTF-16 units as WinHTTP counts them.
#include <cstdio>
#include <cstring>

#include "hx_internal.h"

/* Length of the UTF-8 sequence led by byte c and its smallest allowed code point; 0 for a byte that
   cannot lead one. */
static int lead_length(unsigned char c, unsigned long *minimum) {
  if (c < 0x80) { *minimum = 0; return 1; }
  if (c >= 0xC2 && c <= 0xDF) { *minimum = 0x80; return 2; }
  if (c >= 0xE0 && c <= 0xEF) { *minimum = 0x800; return 3; }
  if (c >= 0xF0 && c <= 0xF4) { *minimum = 0x10000; return 4; }
  return 0;
}

/* Counts UTF-16 units of strict UTF-8; refuses overlong forms, surrogates and values past U+10FFFF. */
int hx_utf16_units(const char *text, size_t length, size_t *units) {
  const unsigned char *p = (const unsigned char *)text;
  size_t count = 0;
  size_t i = 0;
  while (i < length) {
    unsigned long minimum = 0;
    int n = lead_length(p[i], &minimum);
    if (n == 0 || i + (size_t)n > length) return 0;
    unsigned long cp = n == 1 ? p[i] : p[i] & (0x7F >> n);
    for (int k = 1; k < n; k++) {
      if ((p[i + k] & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    count += cp >= 0x10000 ? 2 : 1;
    i += (size_t)n;
  }
  *units = count;
  return 1;
}

/* Copies text[0..length) into out when it fits in limit UTF-16 units with a terminator. */
static int take_part(const char *text, size_t length, size_t limit, char *out) {
  size_t units = 0;
  if (!hx_utf16_units(text, length, &units) || units + 1 > limit) return 0;
  memcpy(out, text, length);
  out[length] = 0;
  return 1;
}

/* A decimal port of 1 to 65535; empty means the HTTPS default. */
static int take_port(const char *text, size_t length, unsigned *port) {
  if (length == 0) { *port = 443; return 1; }
  unsigned long value = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (unsigned long)(text[i] - '0');
    if (value > 65535) return 0;
  }
  if (value == 0) return 0;
  *port = (unsigned)value;
  return 1;
}

/* Splits "https://host[:port][/path][?query]"; anything but the HTTPS scheme is refused. A user name
   or password in the URL is dropped, as the request never sends one. */
int hx_split_url(const char *url, HxUrl *out) {
  size_t length = strlen(url);
  size_t units = 0;
  if (!hx_utf16_units(url, length, &units) || units + 1 > HX_URL_UNITS) return 0;
  static constexpr char scheme[] = "https://";
  for (size_t i = 0; i < sizeof scheme - 1; i++) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != scheme[i]) return 0;
  }
  const char *authority = url + sizeof scheme - 1;
  size_t authority_length = strcspn(authority, "/?#");
  const char *at = (const char *)memchr(authority, '@', authority_length);
  const char *host = at ? at + 1 : authority;
  const char *rest = authority + authority_length;
  // The port colon is the last one outside an IPv6 literal's brackets.
  const char *colon = nullptr;
  for (const char *p = host; p < rest; p++) {
    if (*p == ']') colon = nullptr;
    else if (*p == ':') colon = p;
  }
  const char *host_end = colon ? colon : rest;
  if (host_end == host) return 0;
  if (!take_part(host, (size_t)(host_end - host), HX_HOST_UNITS, out->host)) return 0;
  if (!take_port(colon ? colon + 1 : rest, colon ? (size_t)(rest - colon - 1) : 0, &out->port)) return 0;
  size_t path_length = strcspn(rest, "?#");
  char path[HX_PATH_UNITS * 4];
  char query[HX_QUERY_UNITS * 4];
  if (!take_part(rest, path_length, HX_PATH_UNITS, path)) return 0;
  if (!take_part(rest + path_length, strlen(rest + path_length), HX_QUERY_UNITS, query)) return 0;
  size_t path_units = 0, query_units = 0;
  hx_utf16_units(path, strlen(path), &path_units);
  hx_utf16_units(query, strlen(query), &query_units);
  if (path_units + query_units + 1 > HX_OBJECT_UNITS) return 0;
  size_t path_bytes = strlen(path), query_bytes = strlen(query);
  memcpy(out->object, path, path_bytes);
  memcpy(out->object + path_bytes, query, query_bytes + 1);
  return 1;
}

/* Builds the headers sent with every request; the signature goes in only when it is 64 printable
   characters, so no caller text can end the header line and add headers of its own. */
int hx_header_block(const char *signature, char *out, size_t out_size) {
  int n = snprintf(out, out_size, "Content-Type: application/json\r\n");
  if (n < 0 || (size_t)n >= out_size) return 0;
  if (!signature) return 1;
  size_t length = strlen(signature);
  if (length != HX_SIGNATURE_LENGTH) return 0;
  for (size_t i = 0; i < length; i++)
    if (signature[i] <= 0x20 || signature[i] >= 0x7F) return 0;
  size_t units = 0;
  if (!hx_utf16_units(signature, length, &units) || units > HX_SIGNATURE_UNITS) return 0;
  static constexpr char name[] = "X-Q-Fen-Signature: ";
  if ((size_t)n + (sizeof name - 1) + units + 2 > HX_HEADER_UNITS) return 0;
  int more = snprintf(out + n, out_size - (size_t)n, "%s%s\r\n", name, signature);
  return more > 0 && (size_t)more < out_size - (size_t)n;
}

/* The reply keeps one byte for its terminator: a chunk must be smaller than the room left. */
int hx_reply_fits(size_t received, size_t chunk, size_t reply_size) {
  return received < reply_size && chunk < reply_size - received;
}
