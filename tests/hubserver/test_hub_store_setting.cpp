// The "db" setting as the log shows it: a PostgreSQL setting without its user, password or options.
#include <gtest/gtest.h>

#include <string>

#include "hub_store.h"

TEST(HubStoreSetting, LoggedWithoutItsSecrets) {
  struct Case {
    const char *db, *shown;
  } cases[] = {
      {"sqlite:/var/lib/hollox-hub/hub.sqlite3", "sqlite:/var/lib/hollox-hub/hub.sqlite3"},
      {"postgresql://hub:s3cret@db.example.net:5432/hollox", "postgresql://db.example.net:5432/hollox"},
      {"postgresql://hub@db.example.net/hollox?sslmode=require", "postgresql://db.example.net/hollox"},
      {"postgresql://db.example.net/hollox?password=s3cret&sslkey=/k", "postgresql://db.example.net/hollox"},
      {"postgresql://h:p@ss@[2001:db8::1]:5433/hub", "postgresql://[2001:db8::1]:5433/hub"},
      {"postgresql://a:b@h1:5432,h2:5432/hub", "postgresql://h1:5432,h2:5432/hub"},
      {"postgresql://u:s3cret@host", "postgresql://host"},
      {"postgresql:host=db password=s3cret", "postgresql://?"},
  };
  for (const Case &c : cases) EXPECT_EQ(hub_store_display(c.db), c.shown) << c.db;
}

TEST(HubStoreSetting, PostgresqlSettingMustBeAUri) {
  std::string error;
  EXPECT_EQ(hub_store_open("postgresql:host=db password=s3cret", true, &error), nullptr);
  EXPECT_NE(error.find("postgresql://"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}
