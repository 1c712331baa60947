/*
** cursor.cpp - the native synchronisation cursor: reading its offset the way HOLLOX-SYNC does, and
** creating the "0\n" of a fresh installation.
*/
#include <cctype>

#include "setup.h"
#include "setupplat.h"

/* Optional leading white space, the digits of an unsigned 64-bit number, then the end of the text,
** a line feed or a carriage return. */
int cursor_parse(const char *pszText, unsigned long long *pValue) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(pszText);
  while (isspace(*p)) ++p;
  if (!isdigit(*p)) return 0;
  unsigned long long nValue = 0;
  for (; isdigit(*p); ++p) {
    unsigned nDigit = *p - '0';
    if (nValue > (~0ULL - nDigit) / 10) return 0;
    nValue = nValue * 10 + nDigit;
  }
  if (*p != '\0' && *p != '\n' && *p != '\r') return 0;
  *pValue = nValue;
  return 1;
}

/* The fresh cursor of a new installation, created exclusively and flushed; refuses when score
** history exists that a zero cursor would upload again. Returns the exit code (0 when done). */
int create_fresh_cursor(void) {
  if (path_exists(setup_paths.pszCursor)) return 0;
  if (path_exists(setup_paths.pszLegacyState) || path_has_records(setup_paths.pszOutbox)) {
    say("Refusing to initialize cursor over existing score history");
    return 1;
  }
  if (!ensure_data_dir()) {
    say("Cannot create data directory");
    return 1;
  }
  int nResult = setup_create_new(setup_paths.pszCursor, "0\n", 2);
  if (nResult == SETUP_CREATE_FAILED) {
    say("Cannot create fresh cursor");
    return 1;
  }
  if (nResult != SETUP_CREATED) {
    say("Cannot initialize fresh cursor; inspect before retry");
    return 1;
  }
  return 0;
}
