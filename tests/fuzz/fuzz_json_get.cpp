/*
** Fuzzes the text matcher (hx_json_get and its _plain and _text forms) and hx_escape.
**
** The input is a member name, a zero byte, then a document (or a value). Checked, besides the
** sanitizers' own checks:
**   - no reader writes past the size it is given, and a result is terminated;
**   - a value _plain accepts is what hx_json_get gives too (it only refuses escapes);
**   - hx_escape refuses exactly the texts with control bytes; what it gives unescapes to the text;
**   - a value escaped by hx_escape and put in {"name":"..."} is read back unchanged by every
**     reader (the _plain one whenever nothing needed escaping);
**   - an enrolment secret is acceptable exactly when it is 32-255 printable characters without a
**     quote, backslash or grave accent.
*/
#include <string>

#include "fuzzsupport.h"
#include "hubclient.h"

typedef int (*tReader)(const char *, const char *, char *, size_t);

/* Reads with a field of nSize bytes inside a larger one, checking the bytes after it. */
static int ReadBounded(tReader pfRead, const std::string &doc, const std::string &name, size_t nSize,
                       std::string *pValue) {
  std::string field(nSize + 16, 'Z');
  int bOk = pfRead(doc.c_str(), name.c_str(), &field[0], nSize);
  for (size_t i = nSize; i < field.size(); ++i) FuzzCheck(field[i] == 'Z', "a reader wrote past its size");
  if (bOk) {
    FuzzCheck(memchr(field.data(), '\0', nSize) != nullptr, "a result is not terminated");
    *pValue = field.c_str();
  }
  return bOk;
}

static bool HasControl(const std::string &text) {
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7f) return true;
  return false;
}

static std::string Unescape(const std::string &escaped) {
  std::string text;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\') {
      FuzzCheck(i + 1 < escaped.size() && (escaped[i + 1] == '"' || escaped[i + 1] == '\\'), "a stray backslash");
      ++i;
    } else {
      FuzzCheck(escaped[i] != '"', "an unescaped quote");
    }
    text += escaped[i];
  }
  return text;
}

static void CheckEscapeRoundTrip(const std::string &name, const std::string &value) {
  char szEscaped[600];
  int bEscaped = hx_escape(value.c_str(), szEscaped, sizeof szEscaped);
  if (HasControl(value)) {
    FuzzCheck(!bEscaped, "a control byte was escaped");
    return;
  }
  size_t nNeeded = value.size() + 1;
  for (char ch : value) nNeeded += ch == '"' || ch == '\\';
  FuzzCheck(bEscaped == (nNeeded <= sizeof szEscaped), "hx_escape refused a text that fits");
  if (!bEscaped) return;
  FuzzCheck(Unescape(szEscaped) == value, "unescaping does not give the text back");

  /* Names the matcher can find: no quote, backslash or control byte, short enough for its pattern. */
  if (name.empty() || name.size() > 100 || HasControl(name) || name.find_first_of("\"\\") != std::string::npos)
    return;
  std::string doc = "{\"" + name + "\":\"" + szEscaped + "\"}";
  std::string got;
  FuzzCheck(ReadBounded(hx_json_get, doc, name, value.size() + 1, &got) && got == value, "hx_json_get lost the value");
  FuzzCheck(ReadBounded(hx_json_get_text, doc, name, value.size() + 1, &got) && got == value,
            "hx_json_get_text lost the value");
  int bPlain = ReadBounded(hx_json_get_plain, doc, name, value.size() + 1, &got);
  if (nNeeded == value.size() + 1) FuzzCheck(bPlain && got == value, "hx_json_get_plain lost the value");
  else FuzzCheck(!bPlain, "hx_json_get_plain took an escape");
}

/* An enrolment reply's secret, taken plainly, is stored only when it is safe in every file. */
static void CheckSecret(const std::string &doc) {
  char szSecret[HX_SECRET_MAX + 1];
  if (!hx_json_get_plain(doc.c_str(), "secret", szSecret, sizeof szSecret)) return;
  std::string secret = szSecret;
  bool bSafe = secret.size() >= HX_SECRET_MIN && secret.size() <= HX_SECRET_MAX;
  for (unsigned char ch : secret) bSafe = bSafe && ch >= 0x20 && ch <= 0x7e && ch != '"' && ch != '\\' && ch != '`';
  FuzzCheck(hx_secret_acceptable(szSecret) == (bSafe ? 1 : 0), "a secret check disagrees with the rule");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string name, rest;
  FuzzSplit(pbtData, nSize, &name, &rest);
  std::string doc = rest.c_str();
  for (size_t nField : {size_t(1), size_t(8), size_t(300)}) {
    std::string any, plain;
    ReadBounded(hx_json_get, doc, name, nField, &any);
    ReadBounded(hx_json_get_text, doc, name, nField, &any);
    int bAny = ReadBounded(hx_json_get, doc, name, nField, &any);
    if (ReadBounded(hx_json_get_plain, doc, name, nField, &plain))
      FuzzCheck(bAny && plain == any, "_plain disagrees with hx_json_get");
  }
  CheckEscapeRoundTrip(name, doc);
  CheckSecret(doc);
  return 0;
}
