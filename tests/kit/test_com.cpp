/*
** The shared connection layer without a line: the handle, its setters and method choice, the
** checks every public call makes, and the CP437-to-UTF-8 conversion of the send path.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ODCom.h"
#include "com_bytes.h"
#include "doorkit.h"

namespace {

/* ----------------------------------------------------------------------------------------------
** CP437 to UTF-8.
*/

/* The upper half of code page 437 in UTF-8, written out independently of the kit's table. */
const char kCP437UpperHalf[] =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// Runs the kit's conversion on a whole string. The length goes in through n and comes back through
// it as the output length, so the result is built from pointer and count and may hold zero bytes.
// The returned buffer belongs to the caller and is released with free(). A null result becomes a
// marker text, which makes the comparison fail instead of crashing.
std::string Convert(const std::string &in) {
  int n = (int)in.size();
  uint8_t *p = ODComCP437ToUnicode((const uint8_t *)in.data(), &n);
  if (p == nullptr) return "<failed>";
  std::string out((const char *)p, (size_t)n);
  free(p);
  return out;
}

// The table holds only the upper half, so a byte's entry sits at the byte minus 0x80: 0xDB is
// entry 0x5B, which must be U+2588.
TEST(ComCP437, KnownCodePoints) {
  EXPECT_EQ(cp437_unicode_table[0x80 - 0x80], 0x00C7);
  EXPECT_EQ(cp437_unicode_table[0xB0 - 0x80], 0x2591);
  EXPECT_EQ(cp437_unicode_table[0xB1 - 0x80], 0x2592);
  EXPECT_EQ(cp437_unicode_table[0xB2 - 0x80], 0x2593);
  EXPECT_EQ(cp437_unicode_table[0xDB - 0x80], 0x2588);
  EXPECT_EQ(cp437_unicode_table[0xC4 - 0x80], 0x2500);
  EXPECT_EQ(cp437_unicode_table[0xE1 - 0x80], 0x00DF);
  EXPECT_EQ(cp437_unicode_table[0xE3 - 0x80], 0x03C0);
  EXPECT_EQ(cp437_unicode_table[0xF8 - 0x80], 0x00B0);
  EXPECT_EQ(cp437_unicode_table[0x9B - 0x80], 0x00A2);
  EXPECT_EQ(cp437_unicode_table[0x9E - 0x80], 0x20A7);
  EXPECT_EQ(cp437_unicode_table[0xFE - 0x80], 0x25A0);
  EXPECT_EQ(cp437_unicode_table[0xFF - 0x80], 0x00A0);
}

TEST(ComCP437, WholeUpperHalfMatchesCodePage437) {
  std::string upper;
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and never end the loop.
  for (int b = 0x80; b <= 0xFF; b++) upper.push_back((char)b);
  EXPECT_EQ(Convert(upper), std::string(kCP437UpperHalf));
}

TEST(ComCP437, ConversionCases) {
  // U+2588 lies above U+07FF and so takes three bytes, E2 96 88; U+00DF, checked below for 0xE1,
  // needs only two, C3 9F.
  EXPECT_EQ(Show(Convert(Bytes({0xDB}))), Show(Bytes({0xE2, 0x96, 0x88})));
  EXPECT_EQ(Convert("\x1b[0m"), "\x1b[0m");
  std::string lower;
  // Starting at 0 puts a zero byte first, so a conversion that stopped at a terminator would
  // return an empty string here.
  for (int b = 0; b < 0x80; b++) lower.push_back((char)b);
  EXPECT_EQ(Convert(lower), lower);
  EXPECT_EQ(Show(Convert(Bytes({0xE1}))), Show(Bytes({0xC3, 0x9F})));
  EXPECT_EQ(Convert(""), "");
}

// Compares the predicted length with the size really produced, first for each byte value alone,
// then for all 256 in one text, where the lengths must add up.
TEST(ComCP437, LengthFunctionAgrees) {
  std::string all;
  for (int b = 0; b < 256; b++) {
    uint8_t bt = (uint8_t)b;
    int nLen = -1;
    ASSERT_EQ(ODComCP437ToUnicodeLen(&bt, 1, &nLen), kODRCSuccess);
    EXPECT_EQ((size_t)nLen, Convert(std::string(1, (char)bt)).size()) << b;
    all.push_back((char)bt);
  }
  int nLen = -1;
  ASSERT_EQ(ODComCP437ToUnicodeLen((const uint8_t *)all.data(), (int)all.size(), &nLen), kODRCSuccess);
  EXPECT_EQ((size_t)nLen, Convert(all).size());
}

TEST(ComCP437, BadArgumentsFail) {
  int nLen = -1;
  EXPECT_NE(ODComCP437ToUnicodeLen(nullptr, 3, &nLen), kODRCSuccess);
  EXPECT_EQ(ODComCP437ToUnicode(nullptr, nullptr), nullptr);
}

/* ----------------------------------------------------------------------------------------------
** Handle and setters.
*/

TEST(ComHandle, SettersAndMethods) {
  tPortHandle h = nullptr;
  ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
  // Starting from -1 shows that the getter really stored a value.
  int nMethod = -1;
  EXPECT_EQ(ODComGetMethod(h, &nMethod), kODRCSuccess);
  EXPECT_EQ(nMethod, kComMethodUnspecified);
  EXPECT_EQ(ODComSetFlowControl(h, 2), kODRCSuccess);
  EXPECT_EQ(ODComSetSpeed(h, 38400), kODRCSuccess);
  EXPECT_EQ(ODComSetPort(h, 1), kODRCSuccess);
  EXPECT_EQ(ODComSetPortAddress(h, 0x3F8), kODRCSuccess);
  EXPECT_EQ(ODComSetIRQ(h, 4), kODRCSuccess);
  EXPECT_EQ(ODComSetWordFormat(h, 3), kODRCSuccess);
  EXPECT_EQ(ODComSetRXBuf(h, 256), kODRCSuccess);
  EXPECT_EQ(ODComSetTXBuf(h, 3072), kODRCSuccess);
  EXPECT_EQ(ODComSetFIFO(h, 4), kODRCSuccess);
  EXPECT_EQ(ODComSetIdleFunction(h, nullptr), kODRCSuccess);

  // The telnet variant is accepted as a preference but reads back as the plain socket method, so a
  // caller cannot tell the two apart through the getter.
  EXPECT_EQ(ODComSetPreferredMethod(h, kComMethodSocketTelnet), kODRCSuccess);
  EXPECT_EQ(ODComGetMethod(h, &nMethod), kODRCSuccess);
  EXPECT_EQ(nMethod, kComMethodSocket);
  EXPECT_EQ(ODComSetPreferredMethod(h, kComMethodSerial), kODRCSuccess);
  EXPECT_EQ(ODComGetMethod(h, &nMethod), kODRCSuccess);
  EXPECT_EQ(nMethod, kComMethodSerial);
  ODComFree(h);
}

TEST(ComHandle, OpenFailsCleanlyForMethodsItCannotOpen) {
  tPortHandle h = nullptr;
  ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
  // A socket can only be adopted from an existing handle here; opening one from scratch must fail,
  // as must the unknown method 99.
  ODComSetPreferredMethod(h, kComMethodSocket);
  EXPECT_EQ(ODComOpen(h), kODRCGeneralFailure);
  ODComSetPreferredMethod(h, 99);
  EXPECT_EQ(ODComOpen(h), kODRCGeneralFailure);
  /* Nothing is open, so nothing can be sent or read, and closing is harmless. */
  EXPECT_EQ(ODComSendByte(h, 'a'), kODRCGeneralFailure);
  char ch;
  EXPECT_EQ(ODComGetByte(h, &ch, 0), kODRCGeneralFailure);
  EXPECT_EQ(ODComClose(h), kODRCSuccess);
  ODComFree(h);
}

TEST(ComHandle, AdoptedSerialHandleIsOnlyForgotten) {
  tPortHandle h = nullptr;
  ASSERT_EQ(ODComAlloc(&h), kODRCSuccess);
  // The number 12345 is made up and no method was chosen beforehand: adopting it selects serial,
  // and the close still succeeds.
  EXPECT_EQ(ODComOpenFromExistingHandle(h, 12345), kODRCSuccess);
  int nMethod = -1;
  ODComGetMethod(h, &nMethod);
  EXPECT_EQ(nMethod, kComMethodSerial);
  EXPECT_EQ(ODComClose(h), kODRCSuccess);
  ODComFree(h);
}

TEST(ComHandle, NullHandleIsRefused) {
  EXPECT_EQ(ODComAlloc(nullptr), kODRCGeneralFailure);
  EXPECT_EQ(ODComSetSpeed(nullptr, 1), kODRCGeneralFailure);
  EXPECT_EQ(ODComSendBuffer(nullptr, (const uint8_t *)"a", 1), kODRCGeneralFailure);
  // Free returns nothing to check; the test passes if the call simply comes back.
  ODComFree(nullptr);
}

} // namespace
