// HOLLOX-HUB's pure pieces: query values, the listen address, log values and reply quoting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hub_address.h"
#include "hub_config.h"
#include "hub_json.h"
#include "hub_log.h"
#include "hub_query.h"

TEST(HubQuery, FirstValueDecodedAsFormsEncodeIt) {
  struct Case {
    const char *query, *name, *want;
  } cases[] = {
      {"game=hollox&mode=daily", "mode", "daily"},
      {"mode=story&mode=daily", "mode", "story"},
      {"game=a+b%20c%2Fd", "game", "a b c/d"},
      {"game=100%", "game", "100%"},
      {"game=%zz", "game", "%zz"},
      {"gamex=1&game=2", "game", "2"},
      {"g%61me=x", "game", "x"},
      {"game", "game", ""},
      {"", "game", ""},
      {"mode=daily", "game", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(hub_query_value(c.query, c.name), c.want) << c.query;
}

TEST(HubConfig, ListenAddress) {
  struct Case {
    const char *text;
    int ok;
    const char *host;
    unsigned port;
  } cases[] = {
      {"127.0.0.1:8443", 1, "127.0.0.1", 8443}, {"localhost:0", 1, "127.0.0.1", 0},
      {"[::1]:443", 1, "::1", 443},             {"0.0.0.0:65535", 1, "0.0.0.0", 65535},
      {"::1:443", 0, "", 0},                    {"127.0.0.1", 0, "", 0},
      {"127.0.0.1:", 0, "", 0},                 {"127.0.0.1:65536", 0, "", 0},
      {"127.0.0.1:-1", 0, "", 0},               {"127.0.0.1:80x", 0, "", 0},
      {":80", 0, "", 0},                        {"[]:80", 0, "", 0},
  };
  for (const Case &c : cases) {
    HubConfig config;
    EXPECT_EQ(hub_config_listen(c.text, &config), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(config.listen_host, c.host) << c.text;
      EXPECT_EQ(config.listen_port, c.port) << c.text;
    }
  }
}

TEST(HubConfig, NumberSettingsTakeTheirRangeOnly) {
  struct Case {
    const char *key, *value;
    int ok;
    unsigned HubConfig::*field;
    unsigned want;
  } cases[] = {
      {"--db-connections", "8", HUB_CONFIG_OK, &HubConfig::db_connections, 8},
      {"--db-connections", "64", HUB_CONFIG_OK, &HubConfig::db_connections, 64},
      {"--db-connections", "0", HUB_CONFIG_BAD, &HubConfig::db_connections, 4},
      {"--db-connections", "65", HUB_CONFIG_BAD, &HubConfig::db_connections, 4},
      {"--chat-keep", "0", HUB_CONFIG_OK, &HubConfig::chat_keep, 0},
      {"--chat-keep", "100000000", HUB_CONFIG_OK, &HubConfig::chat_keep, 100000000},
      {"--chat-keep", "100000001", HUB_CONFIG_BAD, &HubConfig::chat_keep, 10000},
      {"--chat-keep", "-1", HUB_CONFIG_BAD, &HubConfig::chat_keep, 10000},
      {"--rate-limit", "0", HUB_CONFIG_OK, &HubConfig::rate_limit, 0},
      {"--rate-limit", "many", HUB_CONFIG_BAD, &HubConfig::rate_limit, 3000},
      {"--address-connections", "0", HUB_CONFIG_OK, &HubConfig::address_connections, 0},
      {"--address-connections", "1000000", HUB_CONFIG_OK, &HubConfig::address_connections, 1000000},
      {"--address-connections", "1000001", HUB_CONFIG_BAD, &HubConfig::address_connections, 64},
      {"--address-rate-limit", "0", HUB_CONFIG_OK, &HubConfig::address_rate_limit, 0},
      {"--address-rate-limit", "-5", HUB_CONFIG_BAD, &HubConfig::address_rate_limit, 600},
  };
  for (const Case &c : cases) {
    const char *argv[] = {"HOLLOX-HUB", "--listen", "127.0.0.1:0", "--cert", "c.pem", "--key", "k.pem",
                          "--db", "sqlite:h.db", c.key, c.value};
    HubConfig config;
    std::string error;
    EXPECT_EQ(hub_config_parse(11, argv, &config, &error), c.ok) << c.key << " " << c.value;
    EXPECT_EQ(config.*c.field, c.want) << c.key << " " << c.value;
    if (c.ok == HUB_CONFIG_BAD) {
      EXPECT_NE(error.find(c.key + 2), std::string::npos) << error;
    }
  }
}

TEST(HubConfig, AnEmptyValueInTheFileIsRefusedAtItsLine) {
  std::string path = testing::TempDir() + "hub-empty-value.conf";
  FILE *file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("listen = 127.0.0.1:0\ncert =\nkey = k.pem\ndb = sqlite:h.db\n", file);
  fclose(file);
  const char *argv[] = {"HOLLOX-HUB", "--config", path.c_str()};
  HubConfig config;
  std::string error;
  EXPECT_EQ(hub_config_parse(3, argv, &config, &error), HUB_CONFIG_BAD);
  EXPECT_EQ(error, path + ":2: cert needs a value");
  remove(path.c_str());
}

TEST(HubLog, ValuesCannotForgeAField) {
  struct Case {
    std::string value, want;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"line\nlevel=error event=forged", "\"line\\x0alevel=error event=forged\""},
      {"\x1b[2J", "\"\\x1b[2J\""},
      {"caf\xc3\xa9", "\"caf\\xc3\\xa9\""},
  };
  for (const Case &c : cases) EXPECT_EQ(hub_log_value(c.value), c.want) << c.want;
}

TEST(HubJson, QuoteEscapesAndRefusesControlBytes) {
  struct Case {
    std::string text;
    bool ascii;
    int ok;
    std::string want;
  } cases[] = {
      {"Ann (BBS): hi", true, 1, "\"Ann (BBS): hi\""},
      {"q\"b\\", false, 1, "\"q\\\"b\\\\\""},
      {"caf\xc3\xa9", false, 1, "\"caf\xc3\xa9\""},
      {"caf\xc3\xa9", true, 1, "\"caf\\u00e9\""},
      {"\xe2\x98\x83", true, 1, "\"\\u2603\""},
      {"\xf0\x9f\x8e\x83", true, 1, "\"\\ud83c\\udf83\""},
      {"tab\there", true, 0, ""},
      {"del\x7f", false, 0, ""},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(hub_json_quote(c.text, c.ascii, &out), c.ok) << c.want;
    if (c.ok) {
      EXPECT_EQ(out, c.want);
    }
  }
}

TEST(HubJson, ControlCharactersAreC0DelAndC1) {
  struct Case {
    std::string text;
    bool control;
  } cases[] = {
      {"plain text ~", false}, {"caf\xc3\xa9", false}, {"\xc2\xa0nbsp", false},
      {"a\x1f", true},         {"a\x7f", true},        {"a\xc2\x80", true},
      {"a\xc2\x9b[2J", true},  {"a\xc2\x9f", true},    {"bad \xff", true},
  };
  for (const Case &c : cases) EXPECT_EQ(hub_has_control(c.text), c.control) << c.text;
}

TEST(HubAddress, Ipv6CountsByItsSlash64AndMappedIpv4AsIpv4) {
  const struct {
    const char *address, *key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"?", "?"},
  };
  for (const auto &c : cases) EXPECT_EQ(hub_address_key(c.address), c.key) << c.address;
}
