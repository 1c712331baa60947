/*
** Fuzzes HOLLOX-CONFIG's JSON editing through SQLite (json_valid_object, json_set, json_extract).
**
** The input is a document, then a member name and a value, each after a zero byte. Checked,
** besides the sanitizers' own checks:
**   - a document that json_set changes was an object, stays one, and the member then reads back
**     as the value set (a string, or "1"/"0" for true/false set as JSON);
**   - a failed json_set leaves the document as it was; json_extract never writes past its field;
**   - the strict reader reads the member of a document the editor wrote over an object it also
**     takes as the value set, for plain values.
*/
#include <string>

#include "fuzzsupport.h"
#include "hx_strict.h"
#include "setup.h"

using namespace hollox_setup;

static bool NameIsPlain(const std::string &name) {
  if (name.empty() || name.size() > 40) return false;
  for (unsigned char ch : name)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  static int bOpen = 0;
  if (!bOpen) FuzzCheck((bOpen = json_open()) == 1, "the JSON editor does not open");
  std::string doc, rest, name, value;
  FuzzSplit(pbtData, nSize, &doc, &rest);
  FuzzSplit(reinterpret_cast<const uint8_t *>(rest.data()), rest.size(), &name, &value);
  value = value.c_str();
  if (doc.size() >= SETUP_TEXT_SIZE) return 0;
  int bObject = json_valid_object(doc.c_str());

  char szField[24];
  memset(szField, 'Z', sizeof szField);
  if (json_extract(doc.c_str(), ("$." + name).c_str(), szField, 16)) FuzzCheck(FuzzTerminated(szField), "extract");
  for (size_t i = 16; i < sizeof szField; ++i) FuzzCheck(szField[i] == 'Z', "json_extract wrote past its field");

  if (!NameIsPlain(name)) return 0;
  static char szDoc[SETUP_TEXT_SIZE];
  memcpy(szDoc, doc.c_str(), doc.size() + 1);
  int bJson = value == "true" || value == "false";
  std::string path = "$." + name;
  if (!json_set(szDoc, sizeof szDoc, path.c_str(), value.c_str(), bJson)) {
    FuzzCheck(doc == szDoc, "a failed json_set changed the document");
    return 0;
  }
  if (!bObject) {
    FuzzCheck(!json_valid_object(szDoc), "json_set made an object of a non-object");
    return 0;
  }
  FuzzCheck(json_valid_object(szDoc), "an object is no longer one");
  static char szBack[SETUP_TEXT_SIZE];
  const std::string wanted = bJson ? (value == "true" ? "1" : "0") : value;
  FuzzCheck(json_extract(szDoc, path.c_str(), szBack, sizeof szBack) && wanted == szBack, "the member reads back wrong");

  static cj_doc Strict;
  if (!cj_object(&Strict, doc.c_str()) || !cj_object(&Strict, szDoc)) return 0;
  if (cj_find(&Strict, name.c_str()) == -2) return 0; /* an earlier name too long to decode stops lookups */
  char szStrict[512];
  if (!bJson && value.size() < sizeof szStrict && value.find_first_not_of(
                                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_") ==
                                                     std::string::npos)
    FuzzCheck(cj_get(&Strict, name.c_str(), szStrict, sizeof szStrict) && value == szStrict,
              "the strict reader reads the member differently");
  return 0;
}
