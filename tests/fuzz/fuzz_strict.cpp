/*
** Fuzzes the strict JSON reader (cj_value and its lookups) with arbitrary text.
**
** Checked, besides the sanitizers' own checks:
**   - an accepted document is JSON by SQLite's own reader too (after the vertical tab and form feed
**     that isspace lets through between tokens are made spaces);
**   - the token table is a well-formed tree: every token lies inside its parent, its subtree ends
**     where the next sibling starts, and the top token covers the whole table;
**   - every member name found by walking the table is found again by cj_find, at its first
**     occurrence, and cj_get gives what cj_decode gives for it;
**   - decoding never writes past the size it is given.
*/
#include <sqlite3.h>

#include <string>

#include "fuzzsupport.h"
#include "hx_strict.h"

/* SQLite's canonical-JSON check of text. */
static bool SqliteValid(const std::string &text) {
  static sqlite3 *pDb = nullptr;
  if (pDb == nullptr) FuzzCheck(sqlite3_open(":memory:", &pDb) == SQLITE_OK, "SQLite does not open");
  sqlite3_stmt *pStmt = nullptr;
  FuzzCheck(sqlite3_prepare_v2(pDb, "SELECT json_valid(?1)", -1, &pStmt, nullptr) == SQLITE_OK, "no statement");
  sqlite3_bind_text(pStmt, 1, text.c_str(), (int)text.size(), SQLITE_STATIC);
  bool bValid = sqlite3_step(pStmt) == SQLITE_ROW && sqlite3_column_int(pStmt, 0) == 1;
  sqlite3_finalize(pStmt);
  return bValid;
}

/* Checks the subtree of token nToken, which must end at nLimit; the token after it. */
static int CheckTree(const cj_doc *pDoc, int nToken, int nLimit, int nTextLength) {
  const cj_token &t = pDoc->tokens[nToken];
  FuzzCheck(t.start >= 0 && t.start < t.end && t.end <= nTextLength, "token outside the text");
  FuzzCheck(t.next > nToken && t.next <= nLimit, "subtree end out of order");
  FuzzCheck(t.kind == pDoc->text[t.start], "kind is not the first character");
  int nChild = nToken + 1, nChildren = 0;
  while (nChild < t.next) {
    const cj_token &c = pDoc->tokens[nChild];
    FuzzCheck(c.start > t.start && c.end < t.end, "child outside its container");
    if (t.kind == '{' && nChildren % 2 == 0) FuzzCheck(c.kind == '"' && c.next == nChild + 1, "a member name is no string");
    nChild = CheckTree(pDoc, nChild, t.next, nTextLength);
    ++nChildren;
  }
  FuzzCheck(nChild == t.next, "children do not fill the subtree");
  if (t.kind != '{' && t.kind != '[') FuzzCheck(t.next == nToken + 1, "a scalar with children");
  if (t.kind == '{') FuzzCheck(nChildren % 2 == 0, "an object member without a value");
  return t.next;
}

/* Each top-level member name, in order, is found at its first occurrence. */
static void CheckLookups(const cj_doc *pDoc) {
  if (pDoc->tokens[0].kind != '{') return;
  int nToken = 1;
  std::string seen = "\n";
  while (nToken < pDoc->tokens[0].next) {
    char szName[CJ_MAX_NAME + 1];
    if (!cj_decode(pDoc, nToken, szName, sizeof szName)) return; /* a lookup would stop here */
    int nValue = nToken + 1;
    bool bFirst = seen.find("\n" + std::string(szName) + "\n") == std::string::npos;
    if (bFirst && strlen(szName) == strcspn(szName, "\n")) {
      FuzzCheck(cj_find(pDoc, szName) == nValue, "a member is not found where it is");
      char szGot[64], szDecoded[64];
      int bGot = cj_get(pDoc, szName, szGot, sizeof szGot);
      int bDecoded = cj_decode(pDoc, nValue, szDecoded, sizeof szDecoded);
      FuzzCheck(bGot == bDecoded && (!bGot || strcmp(szGot, szDecoded) == 0), "cj_get differs from cj_decode");
      cj_number(pDoc, szName);
      cj_flag(pDoc, szName);
      seen += std::string(szName) + "\n";
    }
    nToken = pDoc->tokens[nValue].next;
  }
}

/* A decode into a small field leaves the bytes after it alone. */
static void CheckDecodeBounds(const cj_doc *pDoc) {
  for (int nToken = 0; nToken < pDoc->count; ++nToken) {
    for (size_t nSize : {size_t(1), size_t(4), size_t(17)}) {
      char ach[32];
      memset(ach, 'Z', sizeof ach);
      if (cj_decode(pDoc, nToken, ach, nSize)) FuzzCheck(strnlen(ach, nSize) < nSize, "decode not terminated");
      for (size_t i = nSize; i < sizeof ach; ++i) FuzzCheck(ach[i] == 'Z', "decode wrote past its size");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string text = FuzzText(pbtData, nSize);
  static cj_doc doc;
  if (!cj_value(&doc, text.c_str())) {
    cj_find(&doc, "x");
    return 0;
  }
  FuzzCheck(doc.count >= 1 && doc.count <= CJ_MAX_TOKENS, "token count");
  FuzzCheck(CheckTree(&doc, 0, doc.count, (int)text.size()) == doc.count, "top token does not cover the table");
  std::string canonical = text;
  for (char &ch : canonical)
    if (ch == '\v' || ch == '\f') ch = ' ';
  FuzzCheck(SqliteValid(canonical), "accepted text that is not JSON");
  CheckLookups(&doc);
  CheckDecodeBounds(&doc);
  return 0;
}
