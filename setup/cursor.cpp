/*
** cursor.cpp - the native synchronisation cursor of a fresh installation, created exclusively (its
** format and its reading belong to hx_cursor).
*/
#include <cstring>

#include "../hubclient/hx_cursor.h"
#include "../hubclient/hx_os.h"
#include "setup.h"
#include "setupplat.h"

namespace hollox_setup {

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
  char szText[HX_CURSOR_TEXT_SIZE];
  hx_cursor_text(0, szText);
  int nResult = hx_os_create_new(setup_paths.pszCursor, szText, strlen(szText));
  if (nResult == HX_OS_CREATE_FAILED) {
    say("Cannot create fresh cursor");
    return 1;
  }
  if (nResult != HX_OS_CREATED) {
    say("Cannot initialize fresh cursor; inspect before retry");
    return 1;
  }
  return 0;
}

} // namespace hollox_setup
