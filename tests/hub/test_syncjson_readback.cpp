// "hub/sync.json" is written only when every member reads back through the file's own reader as
// the value set: text matching takes the first "name" in the file and keeps the byte after a
// backslash, so an old file's other text or an escaped value would make HOLLOX-SYNC read another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hx_syncjson.h"

namespace {

// A JSON editor that appends each member as a string, escaping as JSON does.
int append_escaped(char *doc, size_t size, const char *name, const char *value) {
  std::string text(doc);
  if (text.empty() || text.back() != '}') return 0;
  text.pop_back();
  text += std::string(text.size() > 1 ? "," : "") + "\"" + name + "\":\"";
  for (const char *p = value; *p; ++p) {
    if (*p == '\n') text += "\\n";
    else text += std::string(*p == '"' || *p == '\\' ? "\\" : "") + *p;
  }
  text += "\"}";
  if (text.size() >= size) return 0;
  memcpy(doc, text.c_str(), text.size() + 1);
  return 1;
}

TEST(HxSyncJsonWrite, RefusesATextItsReadersWouldMisread) {
  const std::string secret(40, 's'), long_url = "https://" + std::string(HX_SYNCJSON_VALUE_SIZE, 'h');
  struct Case {
    const char *what;
    std::string base, url, bbs;
    int written;
  } cases[] = {
      {"plain values over an empty file", "", "https://hub.example", "Night \"Owl\" BBS", 1},
      {"other members of the old file kept", "{\"theme\":\"dark\"}", "https://hub.example", "Owl", 1},
      {"an old value that is the text \"url\"", "{\"note\":\"url\"}", "https://hub.example", "Owl", 0},
      {"an old member of the same name first", "{\"bbs\":\"Old\"}", "https://hub.example", "Owl", 0},
      {"a value the editor escapes", "", "https://hub.example", "Two\nLines", 0},
      {"a value longer than the reader takes", "", long_url, "Owl", 0},
  };
  for (const Case &c : cases) {
    const char *values[HX_SYNC_MEMBERS] = {c.url.c_str(), "hollox", c.bbs.c_str(), secret.c_str(),
                                           "data\\interbbs-outbox.tsv", "data\\interbbs-windows.cursor"};
    static char text[HX_SYNCJSON_TEXT_SIZE];
    EXPECT_EQ(hx_syncjson_write(c.base.c_str(), values, append_escaped, text, sizeof text), c.written) << c.what;
    if (!c.written) continue;
    for (int member = 0; member < HX_SYNC_MEMBERS; ++member) {
      char out[HX_SYNCJSON_VALUE_SIZE];
      ASSERT_EQ(hx_syncjson_get(text, member, out, sizeof out), 1) << c.what;
      EXPECT_STREQ(out, values[member]) << c.what;
    }
  }
}

}  // namespace
