/*
** hx_strict.h - the strict JSON reader: a table of tokens over the text, and lookups of members.
** It is the JSON reader of the programs (hub replies, "chat.json", "hollox.json", credential files
** the SysOp names), so a malformed or hostile document is refused rather than half-read. The text
** matcher hx_json_get keeps rules of its own for "hub/sync.json" and HOLLOX-CONFIG's reading of
** the files it rewrites; hubclient.h says why.
*/
#ifndef HX_STRICT_H
#define HX_STRICT_H

#include <cstddef>
#include <cstdint>

enum { CJ_MAX_TOKENS = 512, CJ_MAX_DEPTH = 17, CJ_MAX_BARE = 79, CJ_MAX_NAME = 127 };

/* One value (or member name): [start, end) in the text; next is the token after its subtree. */
struct cj_token {
  int start;
  int end;
  int next;
  char kind; /* '"' string, '{' object, '[' array, else the first character of a bare value */
};

struct cj_doc {
  const char *text;
  int count;
  cj_token tokens[CJ_MAX_TOKENS];
};

/*
** A document with room for a long reply: a leaderboard may fill its 64 KiB buffer, far more than
** CJ_MAX_TOKENS. Read with the overloads below; the rules are those of cj_doc.
*/
enum { CJ_MAX_LONG_TOKENS = 8192 };

struct cj_long_doc {
  const char *text;
  int count;
  cj_token tokens[CJ_MAX_LONG_TOKENS];
};

/* Parses text as exactly one value with nothing but white space after it; 1 on success. */
int cj_value(cj_doc *pDoc, const char *pszText);
/* cj_value, and the value must be an object. */
int cj_object(cj_doc *pDoc, const char *pszText);
int cj_object(cj_long_doc *pDoc, const char *pszText);

/*
** Decodes token nToken into out: a string without its quotes and with its escapes decoded, anything
** else as its raw text. Fails on a "\u" outside 0001-007F or when more than nSize - 1 characters
** would be needed.
*/
int cj_decode(const cj_doc *pDoc, int nToken, char *pszOut, size_t nSize);
/*
** cj_decode for text bound for an ASCII screen or file: a string's escapes are decoded as
** hx_json_get_text decodes them (a character beyond ASCII as "?", \u0000 as a space), so no "\u"
** fails it; anything else comes back as its raw text.
*/
int cj_decode_text(const cj_doc *pDoc, int nToken, char *pszOut, size_t nSize);
int cj_decode_text(const cj_long_doc *pDoc, int nToken, char *pszOut, size_t nSize);
/* The token of the first top-level member of that name (its value), or -1; -2 when a name cannot
** be decoded (a lookup then fails). */
int cj_find(const cj_doc *pDoc, const char *pszName);
int cj_find(const cj_long_doc *pDoc, const char *pszName);
/* cj_find among the members of the object at token nObject; -1 when that token is no object. */
int cj_member(const cj_doc *pDoc, int nObject, const char *pszName);
int cj_member(const cj_long_doc *pDoc, int nObject, const char *pszName);
/* A top-level member's value as text (cj_decode rules); 0 when missing or too long. */
int cj_get(const cj_doc *pDoc, const char *pszName, char *pszOut, size_t nSize);
/* A top-level member's leading decimal integer; 0 when missing, undecodable or not a number. */
int64_t cj_number(const cj_doc *pDoc, const char *pszName);
/* 1 when token nToken is the bare value true (a missing token, -1 or -2, is not). */
int cj_true(const cj_doc *pDoc, int nToken);
/* A top-level member that says yes: true or a number other than zero, bare, or the strings "true"
** and "1". false, null, zero, any other string, a container or a missing member all say no. */
int cj_flag(const cj_doc *pDoc, const char *pszName);

#endif
