// The one check an enrolment reply's secret passes before either program stores it.
#include <cstring>

#include "hubclient.h"

/* Bytes a stored secret may hold: printable ASCII without the characters that mean escaping in
   the configuration files (the double quote and the backslash) or that chat.json refuses (the
   grave accent). */
static int hx_secret_byte_allowed(unsigned char c) {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\' && c != '`';
}

int hx_secret_acceptable(const char *secret) {
  if (!secret) return 0;
  size_t length = strnlen(secret, HX_SECRET_MAX + 1);
  if (length < HX_SECRET_MIN || length > HX_SECRET_MAX) return 0;
  for (size_t i = 0; i < length; ++i)
    if (!hx_secret_byte_allowed((unsigned char)secret[i])) return 0;
  return 1;
}
