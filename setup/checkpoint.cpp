/*
** checkpoint.cpp - the legacy SQLite checkpoint, only ever opened read-only.
*/
#include <cstdio>
#include <cstring>

#include <sqlite3.h>

#include "setup.h"

namespace hollox_setup {

/* 1 when the file opens and starts with the 16-byte SQLite header. */
int is_sqlite_file(const char *pszPath) {
  static const char szHeader[16] = "SQLite format 3";
  char abHead[16];
  FILE *pFile = fopen(pszPath, "rb");
  if (pFile == nullptr) return 0;
  size_t nRead = fread(abHead, 1, sizeof abHead, pFile);
  fclose(pFile);
  return nRead == sizeof abHead && memcmp(abHead, szHeader, sizeof abHead) == 0;
}

/* The acknowledged offset of the legacy checkpoint: row id 1 of table cursor, an integer of 0 or
** more. */
int legacy_offset(const char *pszStatePath, unsigned long long *pOffset) {
  sqlite3 *pDb = nullptr;
  if (sqlite3_open_v2(pszStatePath, &pDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(pDb);
    return 0;
  }
  sqlite3_stmt *pStmt = nullptr;
  int bOk = 0;
  if (sqlite3_prepare_v2(pDb, "SELECT offset FROM cursor WHERE id=1", -1, &pStmt, nullptr) == SQLITE_OK &&
      sqlite3_step(pStmt) == SQLITE_ROW && sqlite3_column_type(pStmt, 0) == SQLITE_INTEGER) {
    sqlite3_int64 nOffset = sqlite3_column_int64(pStmt, 0);
    if (nOffset >= 0) {
      *pOffset = static_cast<unsigned long long>(nOffset);
      bOk = 1;
    }
  }
  sqlite3_finalize(pStmt);
  sqlite3_close(pDb);
  return bOk;
}

} // namespace hollox_setup
