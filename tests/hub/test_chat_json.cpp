/*
** test_chat_json.cpp - the strict JSON reader: which documents it takes, the bare-value grammar,
** the depth limit, and how member names and values are decoded.
*/
#include <gtest/gtest.h>

#include <string>

#include "hx_strict.h"

namespace {

struct DocumentCase {
  const char *text;
  int valid;
};

TEST(ChatJson, TakesOnlyWellFormedDocuments) {
  static const DocumentCase cases[] = {
      {"{}", 1},
      {" \t\r\n{ \"a\" : 1 , \"b\":[true,false,null] }\n ", 1},
      {"[]", 1},
      {"\"text\"", 1},
      {"-0.5e+10", 1},
      {"{\"a\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\"}", 1},
      {"{\"a\":1,}", 0},        /* trailing comma */
      {"[1,]", 0},
      {"{\"a\":1]", 0},         /* mismatched bracket */
      {"[1}", 0},
      {"{\"a\" 1}", 0},         /* no colon */
      {"{a:1}", 0},             /* unquoted name */
      {"{1:1}", 0},
      {"{}x", 0},               /* text after the value */
      {"{} {}", 0},
      {"", 0},
      {"   ", 0},
      {"{\"a\":\"x\ty\"}", 0},  /* raw control character in a string */
      {"{\"a\":\"\\x\"}", 0},   /* unknown escape */
      {"{\"a\":\"\\u12g4\"}", 0},
      {"{\"a\":\"\\u12\"}", 0},
      {"{\"a\":\"open}", 0},
      {"{\"a\":}", 0},
      {"[", 0},
  };
  for (const DocumentCase &c : cases) {
    static cj_doc doc;
    EXPECT_EQ(cj_value(&doc, c.text), c.valid) << c.text;
  }
}

TEST(ChatJson, BareValuesFollowJsonGrammar) {
  static const DocumentCase cases[] = {
      {"0", 1},      {"-0", 1},     {"12", 1},     {"1.25", 1},   {"1e5", 1},    {"1E-5", 1},
      {"true", 1},   {"false", 1},  {"null", 1},   {"01", 0},     {"1.", 0},     {".5", 0},
      {"+1", 0},     {"1e", 0},     {"1e+", 0},    {"-", 0},      {"True", 0},   {"nul", 0},
      {"truex", 0},  {"1x", 0},     {"0x10", 0},   {"NaN", 0},    {"1:2", 0},
  };
  for (const DocumentCase &c : cases) {
    static cj_doc doc;
    EXPECT_EQ(cj_value(&doc, (std::string("[") + c.text + "]").c_str()), c.valid) << c.text;
  }
  /* 1 to 79 characters: a bare value of 80 digits is refused even though it is a number. */
  static cj_doc doc;
  EXPECT_TRUE(cj_value(&doc, ("[" + std::string(79, '7') + "]").c_str()));
  EXPECT_FALSE(cj_value(&doc, ("[" + std::string(80, '7') + "]").c_str()));
}

TEST(ChatJson, RefusesAValueAtDepthSeventeen) {
  static cj_doc doc;
  /* 17 nested arrays: the innermost sits at depth 16 and is taken. */
  EXPECT_TRUE(cj_value(&doc, (std::string(17, '[') + std::string(17, ']')).c_str()));
  /* A number inside them sits at depth 17. */
  EXPECT_FALSE(cj_value(&doc, (std::string(17, '[') + "1" + std::string(17, ']')).c_str()));
  EXPECT_FALSE(cj_value(&doc, (std::string(18, '[') + std::string(18, ']')).c_str()));
  std::string objects;
  for (int i = 0; i < 16; ++i) objects += "{\"a\":";
  EXPECT_TRUE(cj_value(&doc, (objects + "1" + std::string(16, '}')).c_str()));
  EXPECT_FALSE(cj_value(&doc, (objects + "[1]" + std::string(16, '}')).c_str()));
}

TEST(ChatJson, RefusesMoreThanTheTokenTable) {
  static cj_doc doc;
  std::string text = "[";
  for (int i = 0; i < 511; ++i) text += i ? ",1" : "1";
  EXPECT_TRUE(cj_value(&doc, (text + "]").c_str()));
  EXPECT_FALSE(cj_value(&doc, (text + ",1]").c_str()));
}

TEST(ChatJson, LooksUpMembersByDecodedName) {
  static cj_doc doc;
  ASSERT_TRUE(cj_object(&doc, "{\"a\\u0062c\":\"first\",\"abc\":\"second\",\"n\":-42,\"s\":\"7x\","
                              "\"big\":99999999999999999999,\"arr\":[1, 2],\"q\":\"a\\\"b\\/c\\n\"}"));
  char szValue[64];
  /* The first member whose decoded name matches wins. */
  ASSERT_TRUE(cj_get(&doc, "abc", szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "first");
  ASSERT_TRUE(cj_get(&doc, "arr", szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "[1, 2]"); /* anything but a string comes back as its raw text */
  ASSERT_TRUE(cj_get(&doc, "q", szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "a\"b/c\n");
  EXPECT_FALSE(cj_get(&doc, "missing", szValue, sizeof szValue));
  /* The field must hold the value and its terminator. */
  EXPECT_TRUE(cj_get(&doc, "abc", szValue, 6));
  EXPECT_FALSE(cj_get(&doc, "abc", szValue, 5));

  EXPECT_EQ(cj_number(&doc, "n"), -42);
  EXPECT_EQ(cj_number(&doc, "s"), 7);       /* the leading integer of the text */
  EXPECT_EQ(cj_number(&doc, "abc"), 0);     /* no digits */
  EXPECT_EQ(cj_number(&doc, "missing"), 0);
  EXPECT_EQ(cj_number(&doc, "big"), INT64_MAX); /* held at the limit, never wrapped */
}

TEST(ChatJson, NameAndValueDecodingLimits) {
  static cj_doc doc;
  char szValue[16];
  /* A \u outside 0001-007F makes a value undecodable, and a name that cannot be decoded fails
  ** every lookup after it. */
  ASSERT_TRUE(cj_object(&doc, "{\"a\":\"\\u00e9\",\"b\":\"\\u0000\",\"c\":\"\\u007f\"}"));
  EXPECT_FALSE(cj_get(&doc, "a", szValue, sizeof szValue));
  EXPECT_FALSE(cj_get(&doc, "b", szValue, sizeof szValue));
  ASSERT_TRUE(cj_get(&doc, "c", szValue, sizeof szValue));
  EXPECT_STREQ(szValue, "\x7f");

  ASSERT_TRUE(cj_object(&doc, "{\"\\u0100\":1,\"x\":2}"));
  EXPECT_FALSE(cj_get(&doc, "x", szValue, sizeof szValue));
  EXPECT_EQ(cj_number(&doc, "x"), 0);

  /* The reader keeps pointers into the text, so each text outlives its lookups. */
  std::string longName(128, 'n');
  std::string longText = "{\"" + longName + "\":1,\"x\":2}";
  ASSERT_TRUE(cj_object(&doc, longText.c_str()));
  EXPECT_FALSE(cj_get(&doc, "x", szValue, sizeof szValue));
  std::string okName(127, 'n');
  std::string okText = "{\"" + okName + "\":1,\"x\":2}";
  ASSERT_TRUE(cj_object(&doc, okText.c_str()));
  EXPECT_EQ(cj_number(&doc, okName.c_str()), 1);
  EXPECT_EQ(cj_number(&doc, "x"), 2);

  /* Lookups need an object with at least one member. */
  ASSERT_TRUE(cj_value(&doc, "[\"x\",1]"));
  EXPECT_FALSE(cj_get(&doc, "x", szValue, sizeof szValue));
  ASSERT_TRUE(cj_object(&doc, "{}"));
  EXPECT_FALSE(cj_get(&doc, "x", szValue, sizeof szValue));
  EXPECT_FALSE(cj_object(&doc, "[1]"));
}

}  // namespace
