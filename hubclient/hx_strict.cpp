/*
** hx_strict.cpp - the strict JSON reader. A document is refused whole at the first thing out of
** place; nothing is guessed or repaired.
*/
#include "hx_strict.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "hx_internal.h"

// The cast matters because passing isspace a negative char, as bytes above 127 are where char is
// signed, is undefined.
static int is_blank(char ch) { return isspace((unsigned char)ch) != 0; }

static int skip_blanks(const char *pszText, int nPos) {
  while (pszText[nPos] != '\0' && is_blank(pszText[nPos])) ++nPos;
  return nPos;
}

static int is_hex(char ch) { return isxdigit((unsigned char)ch) != 0; }

/* A document's text and token table, of either size, while it is parsed. */
struct cj_table {
  const char *text;
  // Tokens used so far, which is also the index of the next free slot.
  int count;
  int capacity;
  cj_token *tokens;
};

/* The same, read only, for the lookups. */
struct cj_view {
  // The document's own text, not a copy. Tokens hold only offsets into it, so it must outlive each
  // lookup.
  const char *text;
  int count;
  const cj_token *tokens;
};

/* Takes the next token slot; -1 when the table is full. */
static int new_token(cj_table *pDoc, int nStart, char chKind) {
  if (pDoc->count >= pDoc->capacity) return -1;
  int nToken = pDoc->count++;
  pDoc->tokens[nToken].start = nStart;
  pDoc->tokens[nToken].end = nStart;
  // A provisional link to the following slot. It stays for a member name, whose value comes right
  // after it; parse_value overwrites it for values.
  pDoc->tokens[nToken].next = nToken + 1;
  pDoc->tokens[nToken].kind = chKind;
  return nToken;
}

/* A string from its opening quote; the position after the closing quote, or -1. */
static int scan_string(const char *pszText, int nPos) {
  ++nPos;
  for (;;) {
    unsigned char ch = (unsigned char)pszText[nPos];
    // Raw control bytes are refused here, and so is the end of the text before a closing quote.
    // Reading ch as unsigned lets bytes from 128 up pass unexamined.
    if (ch == '\0' || ch < 0x20) return -1;
    if (ch == '"') return nPos + 1;
    if (ch == '\\') {
      char chEscape = pszText[nPos + 1];
      // The terminator needs its own test, since strchr would find it at the end of the list and
      // let the scan run past the text.
      if (chEscape == '\0' || strchr("\"\\/bfnrtu", chEscape) == nullptr) return -1;
      if (chEscape == 'u') {
        // A text ending inside the four digits stops here, because the terminator is no hex digit.
        for (int i = 2; i < 6; ++i)
          if (!is_hex(pszText[nPos + i])) return -1;
        nPos += 6;
      } else {
        nPos += 2;
      }
      continue;
    }
    ++nPos;
  }
}

// Has no end limit of its own. is_number may use it because scan_bare cuts the value at a
// separator or the terminator, and neither is a digit.
static const char *digits_end(const char *p) {
  while (*p >= '0' && *p <= '9') ++p;
  return p;
}

/* JSON's number grammar over exactly nLength characters. */
static int is_number(const char *p, int nLength) {
  const char *pEnd = p + nLength;
  if (p < pEnd && *p == '-') ++p;
  if (p >= pEnd) return 0;
  if (*p == '0') {
    // A leading zero stands alone: for "01" p stops on the 1, no fraction or exponent follows, and
    // the final comparison with pEnd fails.
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    p = digits_end(p);
  } else {
    return 0;
  }
  if (p < pEnd && *p == '.') {
    const char *pDigits = ++p;
    p = digits_end(p);
    if (p == pDigits) return 0;
  }
  if (p < pEnd && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < pEnd && (*p == '+' || *p == '-')) ++p;
    const char *pDigits = p;
    p = digits_end(p);
    if (p == pDigits) return 0;
  }
  return p == pEnd;
}

/* true, false, null or a number, cut at the next separator; the position after it, or -1. */
static int scan_bare(const char *pszText, int nPos) {
  int nEnd = nPos;
  while (pszText[nEnd] != '\0' && strchr(",]} \r\n\t", pszText[nEnd]) == nullptr) ++nEnd;
  int nLength = nEnd - nPos;
  // An empty span means a value is absent, as in "[,1]" or after the comma of "[1,]". The upper
  // limit lets cj_number and cj_flag hold a bare value in CJ_MAX_BARE + 1 bytes.
  if (nLength < 1 || nLength > CJ_MAX_BARE) return -1;
  const char *p = pszText + nPos;
  if ((nLength == 4 && strncmp(p, "true", 4) == 0) || (nLength == 5 && strncmp(p, "false", 5) == 0) ||
      (nLength == 4 && strncmp(p, "null", 4) == 0) || is_number(p, nLength))
    return nEnd;
  return -1;
}

static int parse_value(cj_table *pDoc, int nPos, int nDepth);

/* The members or elements of a container whose opening bracket is at nPos. */
static int parse_container(cj_table *pDoc, int nPos, int nDepth, char chOpen) {
  const char *pszText = pDoc->text;
  char chClose = chOpen == '{' ? '}' : ']';
  nPos = skip_blanks(pszText, nPos + 1);
  // An empty container ends here. After a comma this test is not repeated, so a trailing comma
  // fails: an object needs a quote next, and an array needs a value.
  if (pszText[nPos] == chClose) return nPos + 1;
  for (;;) {
    if (chOpen == '{') {
      nPos = skip_blanks(pszText, nPos);
      if (pszText[nPos] != '"') return -1;
      // The name's token is taken just before parse_value takes the value's, so a value sits at
      // its name's index plus one. find_member depends on this.
      int nName = new_token(pDoc, nPos, '"');
      if (nName < 0) return -1;
      nPos = scan_string(pszText, nPos);
      if (nPos < 0) return -1;
      pDoc->tokens[nName].end = nPos;
      nPos = skip_blanks(pszText, nPos);
      if (pszText[nPos] != ':') return -1;
      ++nPos;
    }
    nPos = parse_value(pDoc, nPos, nDepth + 1);
    if (nPos < 0) return -1;
    nPos = skip_blanks(pszText, nPos);
    if (pszText[nPos] == chClose) return nPos + 1;
    if (pszText[nPos] != ',') return -1;
    ++nPos;
  }
}

/* One value at nPos (blanks first); the position after it, or -1. */
static int parse_value(cj_table *pDoc, int nPos, int nDepth) {
  const char *pszText = pDoc->text;
  nPos = skip_blanks(pszText, nPos);
  // The outermost value has depth 0 and each container adds one, so this bounds the recursion and
  // with it the stack used by hostile nesting.
  if (nDepth >= CJ_MAX_DEPTH) return -1;
  char ch = pszText[nPos];
  if (ch == '\0') return -1;
  // The slot is taken before the contents are parsed, so a container precedes its contents in the
  // table. The first character serves as the kind: a quote, a bracket, t, f, n, a minus or a
  // digit.
  int nToken = new_token(pDoc, nPos, ch);
  if (nToken < 0) return -1;
  int nEnd;
  if (ch == '"')
    nEnd = scan_string(pszText, nPos);
  else if (ch == '{' || ch == '[')
    nEnd = parse_container(pDoc, nPos, nDepth, ch);
  else
    nEnd = scan_bare(pszText, nPos);
  if (nEnd < 0) return -1;
  pDoc->tokens[nToken].end = nEnd;
  // Everything parsed inside this value now lies below count, so next skips the whole subtree. In
  // {"a":[1,2],"b":3} the array is token 2, its elements are 3 and 4, and its next is 5, the name
  // "b".
  pDoc->tokens[nToken].next = pDoc->count;
  return nEnd;
}

/* Parses the text into a document's table of nCapacity tokens, keeping its text and count there. */
static int parse_into(const char *pszText, cj_token *pTokens, int nCapacity, const char **ppszText,
                      int *pnCount) {
  cj_table table = {pszText, 0, nCapacity, pTokens};
  // A null text fails here with a count of 0, and the negative nEnd keeps the return below from
  // reading it.
  int nEnd = pszText == nullptr ? -1 : parse_value(&table, 0, 0);
  *ppszText = pszText;
  *pnCount = table.count;
  // Only blanks may follow the value. On refusal the table keeps the tokens made so far, so the
  // result must be checked before any lookup.
  return nEnd >= 0 && pszText[skip_blanks(pszText, nEnd)] == '\0';
}

int cj_value(cj_doc *pDoc, const char *pszText) {
  return parse_into(pszText, pDoc->tokens, CJ_MAX_TOKENS, &pDoc->text, &pDoc->count);
}

int cj_object(cj_doc *pDoc, const char *pszText) {
  // Token 0 is the outermost value, and it is looked at only after a successful parse has filled
  // it.
  return cj_value(pDoc, pszText) && pDoc->tokens[0].kind == '{';
}

int cj_object(cj_long_doc *pDoc, const char *pszText) {
  return parse_into(pszText, pDoc->tokens, CJ_MAX_LONG_TOKENS, &pDoc->text, &pDoc->count) &&
         pDoc->tokens[0].kind == '{';
}

static int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return ch - 'A' + 10;
}

/* One escape after a backslash at p; the character, or -1 for a "\u" the game does not take. */
static int decode_escape(const char *p, int *pnUsed) {
  *pnUsed = 1;
  switch (*p) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': {
      int nValue = 0;
      for (int i = 1; i <= 4; ++i) nValue = nValue * 16 + hex_value(p[i]);
      *pnUsed = 5;
      return nValue >= 0x01 && nValue <= 0x7f ? nValue : -1;
    }
    // The quote, backslash and slash stand for themselves; scan_string let no other character
    // reach this point.
    default: return (unsigned char)*p;
  }
}

static int decode_token(const cj_view *pDoc, int nToken, char *pszOut, size_t nSize) {
  if (nSize == 0 || nToken < 0 || nToken >= pDoc->count) return 0;
  const cj_token *pToken = &pDoc->tokens[nToken];
  const char *p = pDoc->text + pToken->start;
  const char *pEnd = pDoc->text + pToken->end;
  size_t nLength = 0;
  // Only strings lose their delimiters. Other kinds, containers included, are copied as they stand
  // in the text.
  if (pToken->kind == '"') {
    ++p;
    --pEnd;
  }
  while (p < pEnd) {
    int ch = (unsigned char)*p++;
    if (pToken->kind == '"' && ch == '\\') {
      int nUsed = 0;
      ch = decode_escape(p, &nUsed);
      if (ch < 0) return 0;
      p += nUsed;
    }
    // Keeps one byte for the terminator. A value that does not fit fails instead of being cut, and
    // leaves the buffer without a terminator, so pszOut counts only when 1 is returned.
    if (nLength + 1 >= nSize) return 0;
    pszOut[nLength++] = (char)ch;
  }
  pszOut[nLength] = '\0';
  return 1;
}

static int decode_text(const cj_view *pDoc, int nToken, char *pszOut, size_t nSize) {
  if (nSize == 0 || nToken < 0 || nToken >= pDoc->count) return 0;
  const cj_token *pToken = &pDoc->tokens[nToken];
  if (pToken->kind != '"') return decode_token(pDoc, nToken, pszOut, nSize);
  return hx_json_copy_text(pDoc->text + pToken->start + 1, pszOut, nSize);
}

// Returns the value's token, -1 when nObject is no object or lacks the name, and -2 when a name
// met on the way cannot be decoded or exceeds CJ_MAX_NAME. The first of duplicate names wins.
static int find_member(const cj_view *pDoc, int nObject, const char *pszName) {
  if (nObject < 0 || nObject >= pDoc->count || pDoc->tokens[nObject].kind != '{') return -1;
  int nToken = nObject + 1;
  while (nToken < pDoc->tokens[nObject].next) {
    char szName[CJ_MAX_NAME + 1];
    if (!decode_token(pDoc, nToken, szName, sizeof szName)) return -2;
    if (strcmp(szName, pszName) == 0) return nToken + 1;
    // Jumps from this member's value to the next name. In {"a":[1,2],"b":3} a search for "b" goes
    // from name 1 through value 2 to token 5 and returns 6, so names nested inside values are not
    // matched.
    nToken = pDoc->tokens[nToken + 1].next;
  }
  return -1;
}

static cj_view view_of(const cj_doc *pDoc) { return {pDoc->text, pDoc->count, pDoc->tokens}; }
static cj_view view_of(const cj_long_doc *pDoc) { return {pDoc->text, pDoc->count, pDoc->tokens}; }

int cj_decode(const cj_doc *pDoc, int nToken, char *pszOut, size_t nSize) {
  cj_view view = view_of(pDoc);
  return decode_token(&view, nToken, pszOut, nSize);
}

int cj_decode_text(const cj_doc *pDoc, int nToken, char *pszOut, size_t nSize) {
  cj_view view = view_of(pDoc);
  return decode_text(&view, nToken, pszOut, nSize);
}

int cj_decode_text(const cj_long_doc *pDoc, int nToken, char *pszOut, size_t nSize) {
  cj_view view = view_of(pDoc);
  return decode_text(&view, nToken, pszOut, nSize);
}

// Searches the outermost value, token 0, so a document that is not an object yields -1.
int cj_find(const cj_doc *pDoc, const char *pszName) { return cj_member(pDoc, 0, pszName); }
int cj_find(const cj_long_doc *pDoc, const char *pszName) { return cj_member(pDoc, 0, pszName); }

int cj_member(const cj_doc *pDoc, int nObject, const char *pszName) {
  cj_view view = view_of(pDoc);
  return find_member(&view, nObject, pszName);
}

int cj_member(const cj_long_doc *pDoc, int nObject, const char *pszName) {
  cj_view view = view_of(pDoc);
  return find_member(&view, nObject, pszName);
}

int cj_get(const cj_doc *pDoc, const char *pszName, char *pszOut, size_t nSize) {
  int nToken = cj_find(pDoc, pszName);
  // Covers both negative results of the lookup, absent and undecodable name alike.
  if (nToken < 0) return 0;
  return cj_decode(pDoc, nToken, pszOut, nSize);
}

// Takes a number bare or in quotes and reads its leading whole digits, so 12.7 gives 12. An absent
// member, or text that does not start with a number, gives 0.
int64_t cj_number(const cj_doc *pDoc, const char *pszName) {
  char szValue[CJ_MAX_BARE + 1];
  if (!cj_get(pDoc, pszName, szValue, sizeof szValue)) return 0;
  const char *p = szValue;
  int bNegative = 0;
  if (*p == '-' || *p == '+') bNegative = *p++ == '-';
  uint64_t nMagnitude = 0;
  // The negative range reaches one further than the positive one.
  const uint64_t nLimit = bNegative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint64_t nDigit = (uint64_t)(*p - '0');
    // Tests before multiplying, so the sum cannot pass nLimit. With the limit ending in 807,
    // 922337203685477580 still takes a 7, but an 8 saturates.
    if (nMagnitude > (nLimit - nDigit) / 10) {
      nMagnitude = nLimit; /* saturate rather than wrap */
      break;
    }
    nMagnitude = nMagnitude * 10 + nDigit;
  }
  // The magnitude of INT64_MIN does not fit int64_t, so it cannot be converted first and negated
  // after.
  if (bNegative) return nMagnitude == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)nMagnitude;
  return (int64_t)nMagnitude;
}

int cj_true(const cj_doc *pDoc, int nToken) {
  /* Of the bare values only true starts with a t. */
  return nToken >= 0 && nToken < pDoc->count && pDoc->tokens[nToken].kind == 't';
}

int cj_flag(const cj_doc *pDoc, const char *pszName) {
  int nToken = cj_find(pDoc, pszName);
  if (nToken < 0) return 0;
  char chKind = pDoc->tokens[nToken].kind;
  char szValue[CJ_MAX_BARE + 1];
  // A string too long for the buffer counts as no, since neither accepted word is that long.
  if (chKind == '{' || chKind == '[' || !cj_decode(pDoc, nToken, szValue, sizeof szValue)) return 0;
  /* A SysOp who writes "true" or "1" in quotes by hand means yes, as a bare true does. */
  if (chKind == '"') return strcmp(szValue, "true") == 0 || strcmp(szValue, "1") == 0;
  if (strcmp(szValue, "true") == 0) return 1;
  // Any number other than zero is yes, so 0.5 counts and -0 or 0e5 does not. The kind test leaves
  // false and null as no.
  return (chKind == '-' || (chKind >= '0' && chKind <= '9')) && strtod(szValue, nullptr) != 0.0;
}
