// The HTTPS library is loaded at the first request, not at start, and a library that cannot be
// loaded fails the request the way a failed libcurl start does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hx_internal.h"

// Whether a library whose file name holds the text is mapped into this process.
static bool Mapped(const char *name) {
  FILE *maps = fopen("/proc/self/maps", "r");
  if (!maps) return false;
  char line[4096];
  bool found = false;
  while (!found && fgets(line, sizeof line, maps)) found = strstr(line, name) != nullptr;
  fclose(maps);
  return found;
}

static const HxProfile kRecording = {"Hollox/1.5.0 native Win32", 1000, 1000, 1000, 1000, 0, 1};

// Runs in its own process (see CMakeLists.txt) with LD_LIBRARY_PATH naming a directory whose
// "libcurl.so.4" is not a library.
TEST(HttpsLibraryMissing, RequestFailsAtTheOpeningStep) {
  const char *path = getenv("LD_LIBRARY_PATH");
  ASSERT_NE(path, nullptr);
  FILE *broken = fopen((std::string(path) + "/libcurl.so.4").c_str(), "r");
  ASSERT_NE(broken, nullptr) << "the broken library is not in place";
  fclose(broken);

  char reply[64] = "untouched";
  uint32_t status = 77;
  EXPECT_EQ(hx_request_with(&kRecording, "https://127.0.0.1:9/a", "GET", nullptr, nullptr, reply,
                            sizeof reply, &status), 0);
  EXPECT_EQ(status, 0u);
  EXPECT_STREQ(hx_last_stage, "WinHttpOpen");
  EXPECT_EQ(hx_last_error, 2u);  // CURLE_FAILED_INIT, as when libcurl's own start fails
  EXPECT_STREQ(reply, "untouched");
  EXPECT_FALSE(Mapped("libcurl"));
}

TEST(HttpsLibrary, LoadedOnlyWhenAskedAndOnlyWhenComplete) {
  EXPECT_FALSE(Mapped("libcurl")) << "libcurl is loaded before any request";
  struct Case {
    const char *name;
    int bound;
  } const cases[] = {
      {"libhollox-absent.so.9", 0},  // no such library
      {"libc.so.6", 0},              // a library, but without libcurl's calls
      {"libcurl.so.4", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(hx_https_library_bind(c.name), c.bound) << c.name;
  EXPECT_TRUE(Mapped("libcurl"));
}
