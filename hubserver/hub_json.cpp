// Request members and reply strings.
#include "hub_json.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "hubclient.h"
#include "hx_internal.h"

/* The length of the UTF-8 sequence at p (its first byte lead), or 0 when it is not a strict one:
   no overlong forms, no surrogates, nothing above U+10FFFF. cp receives the code point. */
static size_t utf8_sequence(const unsigned char *p, size_t left, uint32_t *cp) {
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  size_t n;
  uint32_t value, lowest;
  // C0 and C1 could only start overlong forms of ASCII, and F5 upwards only values above U+10FFFF,
  // so neither is a lead byte here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
  if (n > left) return 0;
  for (size_t i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    value = value << 6 | (p[i] & 0x3F);
  }
  // Catches what the lead byte alone cannot show: E0 80 80 is overlong (0 < 0x800), ED A0 80 is
  // the surrogate D800, and F4 90 80 80 is 0x110000.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return n;
}

const char *const hub_modes[] = {"daily", "story", nullptr};

// Counts the bytes that are not continuation bytes, so C3 A9 counts as one character. It does not
// check that the text is valid.
size_t hub_utf8_length(const std::string &text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) count++;
  return count;
}

bool hub_has_control(const std::string &text) {
  const unsigned char *p = (const unsigned char *)text.data();
  size_t left = text.size();
  while (left) {
    uint32_t cp = 0;
    size_t n = utf8_sequence(p, left, &cp);
    if (!n) return true;  // not text at all
    // Compared as code points, not bytes, since 80 to 9F are also ordinary continuation bytes. Tab
    // and newline are refused too.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    p += n, left -= n;
  }
  return false;
}

// Expects a code point up to U+10FFFF that is no surrogate; decode_string rules those out first.
// U+20AC becomes E2 82 AC.
static void put_utf8(uint32_t cp, std::string *out) {
  if (cp < 0x80) {
    *out += (char)cp;
  } else if (cp < 0x800) {
    *out += (char)(0xC0 | cp >> 6);
    *out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += (char)(0xE0 | cp >> 12);
    *out += (char)(0x80 | (cp >> 6 & 0x3F));
    *out += (char)(0x80 | (cp & 0x3F));
  } else {
    *out += (char)(0xF0 | cp >> 18);
    *out += (char)(0x80 | (cp >> 12 & 0x3F));
    *out += (char)(0x80 | (cp >> 6 & 0x3F));
    *out += (char)(0x80 | (cp & 0x3F));
  }
}

// Checks nothing itself, so the caller must know that four hex digits follow. Setting bit 0x20
// folds A-F onto a-f: "00E9" gives 233.
static uint32_t hex4(const char *p) {
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) {
    char c = p[i];
    value = value * 16 + (uint32_t)(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return value;
}

/* A string token (already checked by the strict reader) decoded to UTF-8; 0 on a lone surrogate. */
static int decode_string(const cj_doc *doc, int token, std::string *out) {
  const cj_token *t = &doc->tokens[token];
  if (t->kind != '"') return 0;
  // The token's range includes its quotes, and both are left out here.
  const char *p = doc->text + t->start + 1;
  const char *end = doc->text + t->end - 1;
  out->clear();
  while (p < end) {
    if (*p != '\\') {
      *out += *p++;
      continue;
    }
    char c = p[1];
    p += 2;
    // The two strings run in parallel: "n" is at index 5 of from, and index 5 of to is the
    // newline. An escape added to one needs its partner at the same place in the other.
    static const char from[] = "\"\\/bfnrt", to[] = "\"\\/\b\f\n\r\t";
    if (c != 'u') {
      *out += to[strchr(from, c) - from];
      continue;
    }
    uint32_t cp = hex4(p);
    p += 4;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return 0;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // The second half needs six characters, a backslash, "u" and four digits, so the length is
      // tested before they are read.
      if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return 0;
      uint32_t low = hex4(p + 2);
      if (low < 0xDC00 || low > 0xDFFF) return 0;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    }
    put_utf8(cp, out);
  }
  return 1;
}

/* Top-level members: the name token of each, walked in order. */
static int has_repeated_name(const cj_doc *doc) {
  // A member takes at least two tokens, its name and its value, hence half the token limit.
  std::string names[CJ_MAX_TOKENS / 2];
  int count = 0;
  // The value follows its name at token + 1, and its next skips whatever is nested inside, so only
  // top-level names are compared.
  for (int token = 1; token < doc->tokens[0].next; token = doc->tokens[token + 1].next) {
    std::string name;
    if (!decode_string(doc, token, &name)) return 1;
    for (int i = 0; i < count; i++)
      if (names[i] == name) return 1;
    names[count++] = name;
  }
  return 0;
}

int hub_body_object(const std::string &body, cj_doc *doc, HubReply *reply) {
  size_t units = 0;
  // The NUL test comes first because cj_object gets a C string, which would end at the NUL and
  // hide the rest of the body.
  if (body.find('\0') != std::string::npos || !hx_utf16_units(body.data(), body.size(), &units) ||
      !cj_object(doc, body.c_str()) ||
      has_repeated_name(doc)) {
    hub_refuse(reply, 400, "the body is not a JSON object");
    return 0;
  }
  return 1;
}

// Returns 0 for a missing member, a non-string or a lone surrogate, and leaves the refusal to the
// caller. After a failed decode, out may hold part of the text.
int hub_string(const cj_doc *doc, const char *name, std::string *out) {
  int token = cj_find(doc, name);
  return token >= 0 && decode_string(doc, token, out);
}

// Returns 0 so that callers can refuse and return in one statement.
static int member_refused(HubReply *reply, const char *name, const char *what) {
  char reason[160];
  std::snprintf(reason, sizeof reason, "%s %s", name, what);
  hub_refuse(reply, 400, reason);
  return 0;
}

int hub_text_member(const cj_doc *doc, const char *name, size_t shortest, size_t longest, std::string *out,
                    HubReply *reply) {
  char what[80];
  std::snprintf(what, sizeof what, "must be a string of %zu to %zu characters", shortest, longest);
  if (!hub_string(doc, name, out)) return member_refused(reply, name, what);
  // The limits are in characters, so 32 two-byte letters still fit a limit of 32.
  size_t length = hub_utf8_length(*out);
  if (length < shortest || length > longest) return member_refused(reply, name, what);
  if (hub_has_control(*out)) return member_refused(reply, name, "holds a control character");
  return 1;
}

int hub_int_member(const cj_doc *doc, const char *name, int64_t lowest, int64_t highest, int64_t *out,
                   HubReply *reply) {
  char what[96];
  std::snprintf(what, sizeof what, "must be a whole number from %lld to %lld", (long long)lowest,
                (long long)highest);
  int token = cj_find(doc, name);
  if (token < 0) return member_refused(reply, name, what);
  const cj_token *t = &doc->tokens[token];
  const char *first = doc->text + t->start, *last = doc->text + t->end;
  int64_t value = 0;
  auto [stop, error] = std::from_chars(first, last, value);
  // Reaching the token's end is what refuses 1.5 and 1e3, where from_chars stops early; a quoted
  // "5" fails at its quote, so the token's kind needs no test.
  if (error != std::errc() || stop != last || value < lowest || value > highest)
    return member_refused(reply, name, what);
  *out = value;
  return 1;
}

int hub_hex_member(const cj_doc *doc, const char *name, size_t digits, std::string *out, HubReply *reply) {
  const char *what = "must be lower-case hexadecimal of the right length";
  if (!hub_string(doc, name, out) || out->size() != digits) return member_refused(reply, name, what);
  for (char c : *out)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return member_refused(reply, name, what);
  return 1;
}

int hub_choice_member(const cj_doc *doc, const char *name, const char *const *choices, std::string *out,
                      HubReply *reply) {
  // A missing member, a non-string and an unlisted word all fall through to the same refusal,
  // which lists the choices, such as "must be one of daily, story".
  if (hub_string(doc, name, out))
    for (const char *const *choice = choices; *choice; choice++)
      if (*out == *choice) return 1;
  std::string what = "must be one of";
  for (const char *const *choice = choices; *choice; choice++) what += std::string(choice == choices ? " " : ", ") + *choice;
  return member_refused(reply, name, what.c_str());
}

/* Non-ASCII characters of already escaped text as \u escapes (a surrogate pair above U+FFFF). */
static void escape_non_ascii(const std::string &text, std::string *out) {
  const unsigned char *p = (const unsigned char *)text.data();
  size_t left = text.size();
  while (left) {
    // utf8_sequence leaves cp alone when it fails, so a bad byte would come out as "?".
    uint32_t cp = '?';
    size_t n = utf8_sequence(p, left, &cp);
    if (!n) n = 1;  // cannot happen for checked text; one byte at a time keeps the loop going
    char hex[16];
    if (cp < 0x80) {
      *out += (char)cp;
    } else if (cp < 0x10000) {
      std::snprintf(hex, sizeof hex, "\\u%04x", (unsigned)cp);
      *out += hex;
    } else {
      uint32_t v = cp - 0x10000;
      std::snprintf(hex, sizeof hex, "\\u%04x\\u%04x", (unsigned)(0xD800 + (v >> 10)), (unsigned)(0xDC00 + (v & 0x3FF)));
      *out += hex;
    }
    p += n, left -= n;
  }
}

int hub_json_quote(const std::string &text, bool ascii_only, std::string *out) {
  // Room for each byte to become two, plus the closing NUL.
  std::string escaped(text.size() * 2 + 1, '\0');
  // Nothing has been added to out yet, so a failure leaves it as it was.
  if (!hx_escape(text.c_str(), escaped.data(), escaped.size())) return 0;
  // Drops the unused zero bytes, which would otherwise end up in the JSON.
  escaped.resize(strlen(escaped.c_str()));
  *out += '"';
  if (ascii_only)
    escape_non_ascii(escaped, out);
  else
    *out += escaped;
  *out += '"';
  return 1;
}
