/*
** files.cpp - how the setup program looks at files and the one way it replaces a configuration file:
** only when the text changes, after a numbered backup of the old one.
*/
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "../hubclient/hubclient.h"
#include "../hubclient/hx_os.h"
#include "setup.h"
#include "setupplat.h"

namespace fs = std::filesystem;

namespace hollox_setup {

/* 1 when anything (file, directory, link) is at path; a path that cannot be examined counts as
** present, so the checks that rely on it refuse rather than assume. */
int path_exists(const char *pszPath) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(pszPath, error);
  if (status.type() == fs::file_type::not_found) return 0;
  if (error && (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)) return 0;
  return 1;
}

/* 1 when path holds (or may hold) records: a non-empty file, or anything there that is not a
** plain file. */
int path_has_records(const char *pszPath) {
  if (!path_exists(pszPath)) return 0;
  std::error_code error;
  if (!fs::is_regular_file(pszPath, error)) return 1;
  uintmax_t nSize = fs::file_size(pszPath, error);
  return error || nSize > 0;
}

/* Reads a whole configuration file; a missing or unreadable one leaves the text empty (result 0). */
int read_text_or_empty(const char *pszPath, char *pszText, size_t nSize) {
  if (hx_read(pszPath, pszText, nSize)) return 1;
  pszText[0] = '\0';
  return 0;
}

/* Copies the existing file to the first free "%s.previous.%u", numbers 1 to 9999. */
static int make_backup(const char *pszPath, int bOwnerOnly) {
  char szBackup[SETUP_PATH_SIZE];
  for (unsigned n = 1; n <= 9999; ++n) {
    int nLength = snprintf(szBackup, sizeof szBackup, "%s.previous.%u", pszPath, n);
    if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof szBackup) return 0;
    int nResult = hx_os_copy_new(pszPath, szBackup, bOwnerOnly);
    if (nResult == HX_OS_COPIED) return 1;
    if (nResult != HX_OS_COPY_TAKEN) return 0;
  }
  return 0;
}

/* Replaces path with text unless it already holds exactly that text; an existing file is backed up
** first. A directory or an unreadable file at path fails without writing anything. With bSecret the
** new file and the backup are readable by their owner only (they hold the hub secret). */
int save_if_changed(const char *pszPath, const char *pszText, int bSecret) {
  if (path_exists(pszPath)) {
    std::error_code error;
    if (fs::is_directory(pszPath, error)) return 0;
    static char szOld[SETUP_TEXT_SIZE];
    int bRead = hx_read(pszPath, szOld, sizeof szOld);
    int bSame = bRead && strcmp(szOld, pszText) == 0;
    hx_os_wipe(szOld, sizeof szOld);
    if (!bRead) return 0;
    if (bSame) return 1;
    if (!make_backup(pszPath, bSecret)) return 0;
  }
  return bSecret ? hx_atomic_private(pszPath, pszText) : hx_atomic(pszPath, pszText);
}

/* Makes sure "data" is a directory (an existing one is fine). */
int ensure_data_dir(void) {
  std::error_code error;
  fs::create_directory(setup_paths.pszDataDir, error);
  return fs::is_directory(setup_paths.pszDataDir, error) ? 1 : 0;
}

/* 1 when path is a directory. */
int is_directory_path(const char *pszPath) {
  std::error_code error;
  return fs::is_directory(pszPath, error) ? 1 : 0;
}

} // namespace hollox_setup
