/*
** The strict reader's lookups inside nested objects (cj_member) and its decoding for an ASCII screen
** or file (cj_decode_text).
*/
#include <gtest/gtest.h>

#include <string>

#include "hx_strict.h"

namespace {

TEST(StrictMembers, LooksInsideTheObjectItIsGiven) {
  static cj_doc doc;
  ASSERT_TRUE(cj_object(&doc, "{\"inner\":{\"a\":1,\"deep\":{\"b\":2},\"a\":3},\"b\":4,\"list\":[{\"c\":5}],"
                              "\"s\":\"{\\\"a\\\":6}\",\"bad\":{\"\\u0100\":1,\"x\":2}}"));
  int nInner = cj_find(&doc, "inner");
  ASSERT_GE(nInner, 0);
  char szValue[16];
  /* The first member of that name in that object, and only there. */
  ASSERT_TRUE(cj_decode(&doc, cj_member(&doc, nInner, "a"), szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "1");
  EXPECT_EQ(cj_member(&doc, nInner, "b"), -1);
  int nDeep = cj_member(&doc, nInner, "deep");
  ASSERT_TRUE(cj_decode(&doc, cj_member(&doc, nDeep, "b"), szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "2");
  ASSERT_TRUE(cj_decode(&doc, cj_member(&doc, 0, "b"), szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "4");
  /* Only an object has members: an array, a string that looks like one, no token at all. */
  EXPECT_EQ(cj_member(&doc, cj_find(&doc, "list"), "c"), -1);
  EXPECT_EQ(cj_member(&doc, cj_find(&doc, "s"), "a"), -1);
  EXPECT_EQ(cj_member(&doc, cj_find(&doc, "missing"), "a"), -1);
  EXPECT_EQ(cj_member(&doc, doc.count, "a"), -1);
  /* A name that cannot be decoded ends the lookup in its object. */
  EXPECT_EQ(cj_member(&doc, cj_find(&doc, "bad"), "x"), -2);
}

TEST(StrictMembers, DecodesTextForAnAsciiScreen) {
  struct Case {
    const char *pszName;
    std::string value; /* the member's value as written in the document */
    size_t nField;
    int bOk;
    std::string text;
  } cases[] = {
      {"plain", "\"Owl BBS\"", 16, 1, "Owl BBS"},
      {"short escapes", "\"a\\\"b\\\\c\\/d\\te\\n\"", 16, 1, "a\"b\\c/d\te\n"},
      {"ASCII \\u", "\"\\u0041\\u007e\"", 16, 1, "A~"},
      {"beyond ASCII", "\"Caf\\u00e9 \\u2603\"", 16, 1, "Caf? ?"},
      {"a surrogate pair is one character", "\"\\ud83d\\ude00!\"", 16, 1, "?!"},
      {"NUL", "\"a\\u0000b\"", 16, 1, "a b"},
      {"a number as its text", "-12.5e3", 16, 1, "-12.5e3"},
      {"a container as its text", "[1, \"x\"]", 16, 1, "[1, \"x\"]"},
      {"the field holds the text and its terminator", "\"abcd\"", 5, 1, "abcd"},
      {"one character too many", "\"abcde\"", 5, 0, ""},
  };
  static cj_doc doc;
  for (const Case &c : cases) {
    std::string text = "{\"v\":" + c.value + "}";
    ASSERT_TRUE(cj_object(&doc, text.c_str())) << c.pszName;
    char szOut[16];
    int bOk = cj_decode_text(&doc, cj_find(&doc, "v"), szOut, c.nField);
    EXPECT_EQ(bOk, c.bOk) << c.pszName;
    if (bOk && c.bOk) {
      EXPECT_EQ(std::string(szOut), c.text) << c.pszName;
    }
  }
  char szOut[4];
  EXPECT_FALSE(cj_decode_text(&doc, -1, szOut, sizeof szOut));
  EXPECT_FALSE(cj_decode_text(&doc, doc.count, szOut, sizeof szOut));
}

/* A document of n members "m0" ... with the last one's value an object holding "x". */
static std::string members(int n) {
  std::string text = "{";
  for (int i = 0; i < n - 1; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + "\"last\":{\"x\":\"caf\\u00e9\"}}";
}

TEST(StrictMembers, ALongDocumentHasRoomForMoreTokens) {
  static cj_doc doc;
  static cj_long_doc longDoc;
  std::string justOver = members(255); /* 1 + 2 * 254 + 4 = 513 tokens, one more than a cj_doc holds */
  std::string longer = members(4000);
  EXPECT_FALSE(cj_object(&doc, justOver.c_str()));
  ASSERT_TRUE(cj_object(&longDoc, justOver.c_str()));
  ASSERT_TRUE(cj_object(&longDoc, longer.c_str()));
  char szValue[16];
  int nLast = cj_find(&longDoc, "last");
  ASSERT_TRUE(cj_decode_text(&longDoc, cj_member(&longDoc, nLast, "x"), szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "caf?");
  ASSERT_TRUE(cj_decode_text(&longDoc, cj_find(&longDoc, "m3998"), szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "3998");
  /* The same rules: the table has its limit, and broken text is refused whatever its length. */
  EXPECT_FALSE(cj_object(&longDoc, members(4097).c_str()));
  EXPECT_FALSE(cj_object(&longDoc, longer.substr(0, longer.size() - 1).c_str()));
  EXPECT_FALSE(cj_object(&longDoc, "[1]"));
}

TEST(StrictMembers, OnlyTheBareTrueIsTrue) {
  static cj_doc doc;
  ASSERT_TRUE(
      cj_object(&doc, "{\"t\":true,\"f\":false,\"s\":\"true\",\"n\":1,\"z\":null,\"o\":{\"t\":true}}"));
  EXPECT_TRUE(cj_true(&doc, cj_find(&doc, "t")));
  for (const char *pszName : {"f", "s", "n", "z", "o", "missing"}) {
    EXPECT_FALSE(cj_true(&doc, cj_find(&doc, pszName))) << pszName;
  }
  EXPECT_TRUE(cj_true(&doc, cj_member(&doc, cj_find(&doc, "o"), "t")));
  EXPECT_FALSE(cj_true(&doc, doc.count));
}

} // namespace
