// What the hub's answer to a score event must be for the event to count as stored.
#include <gtest/gtest.h>

#include <cstdint>

#include "sync.h"

namespace {

TEST(SyncAcknowledgement, NeedsStatus200AndAnObjectWhoseOkIsTrue) {
  const struct {
    uint32_t status;
    const char *reply;
    int acknowledged;
  } cases[] = {
      {200, "{\"ok\":true}", 1},
      {200, "{\"ok\": true}", 1},
      {200, " {\n \"duplicate\" : true, \"ok\" : true }\n", 1},
      {200, "{\"ok\":true,\"ok\":false}", 1}, /* the first member of a name counts */
      {201, "{\"ok\":true}", 0},
      {500, "{\"ok\":true}", 0},
      {200, "{\"ok\":false,\"error\":\"not stored\"}", 0},
      {200, "{\"ok\":\"true\"}", 0},
      {200, "{\"ok\":1}", 0},
      {200, "{\"ok\":null}", 0},
      {200, "{}", 0},
      {200, "", 0},
      /* the words alone are no acknowledgement: nested, inside a string, or outside one object */
      {200, "{\"result\":{\"ok\":true}}", 0},
      {200, "{\"error\":\"\\\"ok\\\":true\"}", 0},
      {200, "\"ok\":true", 0},
      {200, "[{\"ok\":true}]", 0},
      {200, "{\"ok\":true", 0},
      {200, "{\"ok\":true} {\"ok\":false}", 0},
      {200, "<html>\"ok\":true</html>", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sync_acknowledged(c.status, c.reply), c.acknowledged) << c.status << " " << c.reply;
  }
}

}  // namespace
