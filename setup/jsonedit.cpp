/*
** jsonedit.cpp - JSON editing through SQLite's JSON functions on one in-memory database. Every
** outside text reaches SQLite as a bound parameter; the statements themselves are constants.
*/
#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

#include "../hubclient/hx_os.h"
#include "setup.h"

namespace hollox_setup {

static sqlite3 *pJsonDb = nullptr;

/* Opens the in-memory database the whole run edits with. */
int json_open(void) {
  if (sqlite3_open(":memory:", &pJsonDb) != SQLITE_OK) {
    sqlite3_close(pJsonDb);
    pJsonDb = nullptr;
    return 0;
  }
  return 1;
}

void json_close(void) {
  sqlite3_close(pJsonDb);
  pJsonDb = nullptr;
}

/* Binds up to three texts (copied by SQLite) as ?1..?3; a null one stays unbound. */
static int bind_texts(sqlite3_stmt *pStmt, const char *pszA, const char *pszB, const char *pszC) {
  const char *apszText[3] = {pszA, pszB, pszC};
  for (int i = 0; i < 3; ++i) {
    if (apszText[i] == nullptr) continue;
    if (sqlite3_bind_text(pStmt, i + 1, apszText[i], -1, SQLITE_TRANSIENT) != SQLITE_OK) return 0;
  }
  return 1;
}

/* Runs one statement and returns a malloc'd copy of the first column of the first row; null when
** there is no row, the value is NULL or any SQLite call fails. Release it with json_free. */
char *json_query(const char *pszSql, const char *pszA, const char *pszB, const char *pszC) {
  if (pJsonDb == nullptr) return nullptr;
  sqlite3_stmt *pStmt = nullptr;
  if (sqlite3_prepare_v2(pJsonDb, pszSql, -1, &pStmt, nullptr) != SQLITE_OK) return nullptr;
  char *pszResult = nullptr;
  if (bind_texts(pStmt, pszA, pszB, pszC) && sqlite3_step(pStmt) == SQLITE_ROW &&
      sqlite3_column_type(pStmt, 0) != SQLITE_NULL) {
    const unsigned char *pszText = sqlite3_column_text(pStmt, 0);
    if (pszText != nullptr) {
      size_t nLength = strlen(reinterpret_cast<const char *>(pszText));
      pszResult = static_cast<char *>(malloc(nLength + 1));
      if (pszResult != nullptr) memcpy(pszResult, pszText, nLength + 1);
    }
  }
  sqlite3_finalize(pStmt);
  return pszResult;
}

/* Wipes and frees a json_query result (it may hold the secret). */
void json_free(char *pszText) {
  if (pszText == nullptr) return;
  hx_os_wipe(pszText, strlen(pszText));
  free(pszText);
}

/* 1 when the text is valid JSON whose top level is an object. */
int json_valid_object(const char *pszText) {
  char *pszType = json_query("SELECT CASE WHEN json_valid(?1) THEN json_type(?1) END", pszText, nullptr, nullptr);
  int bObject = pszType != nullptr && strcmp(pszType, "object") == 0;
  json_free(pszType);
  return bObject;
}

/* Sets one member (a JSON string, or with bJsonValue the JSON value given) and stores the new
** document in place when it fits nSize; on failure the document is unchanged. */
int json_set(char *pszDoc, size_t nSize, const char *pszPath, const char *pszValue, int bJsonValue) {
  const char *pszSql = bJsonValue ? "SELECT json_set(?1,?2,json(?3))" : "SELECT json_set(?1,?2,?3)";
  char *pszResult = json_query(pszSql, pszDoc, pszPath, pszValue);
  int bOk = pszResult != nullptr && strlen(pszResult) < nSize;
  if (bOk) memcpy(pszDoc, pszResult, strlen(pszResult) + 1);
  json_free(pszResult);
  return bOk;
}

/* Reads one member as text into out (a JSON true reads "1"); fails when absent, null or too long. */
int json_extract(const char *pszDoc, const char *pszPath, char *pszOut, size_t nSize) {
  char *pszValue = json_query("SELECT json_extract(?1,?2)", pszDoc, pszPath, nullptr);
  int bOk = pszValue != nullptr && setup_copy(pszOut, nSize, pszValue);
  json_free(pszValue);
  return bOk;
}

} // namespace hollox_setup
