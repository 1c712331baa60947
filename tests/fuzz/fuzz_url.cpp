/*
** Fuzzes the request routine's URL and header checks with arbitrary text.
**
** Checked, besides the sanitizers' own checks:
**   - the UTF-16 count accepts exactly the strict UTF-8 the door kit's own decoder accepts, and
**     counts two units for each code point past U+FFFF;
**   - an accepted URL begins with the HTTPS scheme, its host is a non-empty part of it, its port is
**     1-65535, and path and query together are the URL's tail;
**   - the header block takes a 64-character signature exactly when it is printable without spaces,
**     and is then the content type and the signature header, nothing else;
**   - the reply-size check agrees with wide arithmetic.
*/
#include <string>

#include "ODDropText.h"
#include "fuzzsupport.h"
#include "hx_internal.h"

/* The UTF-16 units of text by the kit's decoder, or -1 when it is not strict UTF-8. */
static long ReferenceUnits(const std::string &text) {
  long nUnits = 0;
  const uint8_t *pbt = reinterpret_cast<const uint8_t *>(text.data());
  for (size_t i = 0; i < text.size();) {
    uint32_t nCode = 0;
    int nBytes = ODUtf8Decode(pbt + i, text.size() - i, &nCode);
    if (nBytes == 0) return -1;
    nUnits += nCode >= 0x10000 ? 2 : 1;
    i += (size_t)nBytes;
  }
  return nUnits;
}

static void CheckUrl(const std::string &url) {
  static HxUrl parts;
  if (!hx_split_url(url.c_str(), &parts)) return;
  FuzzCheck(strncasecmp(url.c_str(), "https://", 8) == 0, "accepted another scheme");
  FuzzCheck(parts.host[0] != '\0' && url.find(parts.host, 8) != std::string::npos, "host is not in the URL");
  FuzzCheck(parts.port >= 1 && parts.port <= 65535, "port out of range");
  size_t nObject = strlen(parts.object);
  FuzzCheck(nObject <= url.size() && url.compare(url.size() - nObject, nObject, parts.object) == 0,
            "path and query are not the URL's tail");
  FuzzCheck(nObject == 0 || strchr("/?#", parts.object[0]) != nullptr, "object does not start a path or query");
}

static void CheckHeaders(const std::string &signature) {
  char szBlock[HX_HEADER_UNITS + 64];
  int bOk = hx_header_block(signature.c_str(), szBlock, sizeof szBlock);
  bool bPrintable = signature.size() == HX_SIGNATURE_LENGTH;
  for (unsigned char ch : signature) bPrintable = bPrintable && ch > 0x20 && ch < 0x7f;
  FuzzCheck(bOk == (bPrintable ? 1 : 0), "signature check");
  if (bOk)
    FuzzCheck(std::string(szBlock) == "Content-Type: application/json\r\nX-Q-Fen-Signature: " + signature + "\r\n",
              "header block");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  std::string bytes(reinterpret_cast<const char *>(pbtData), nSize);
  size_t nUnits = 0;
  int bStrict = hx_utf16_units(bytes.data(), bytes.size(), &nUnits);
  long nReference = ReferenceUnits(bytes);
  FuzzCheck(bStrict == (nReference >= 0 ? 1 : 0), "UTF-8 check disagrees with the kit's decoder");
  if (bStrict) FuzzCheck((long)nUnits == nReference, "UTF-16 count");

  std::string text = FuzzText(pbtData, nSize);
  CheckUrl(text);
  CheckUrl("https://" + text);
  CheckHeaders(text.substr(0, 64));

  uint64_t anValue[3] = {};
  memcpy(anValue, pbtData, nSize < sizeof anValue ? nSize : sizeof anValue);
  size_t nReceived = (size_t)anValue[0], nChunk = (size_t)anValue[1], nReply = (size_t)anValue[2];
  if (nSize % 2) nReceived %= 4096, nChunk %= 4096, nReply %= 4096;
  unsigned __int128 nNeeded = (unsigned __int128)nReceived + nChunk + 1;
  FuzzCheck(hx_reply_fits(nReceived, nChunk, nReply) == (nNeeded <= nReply ? 1 : 0), "reply size check");
  return 0;
}
