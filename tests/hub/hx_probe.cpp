// hx_probe URL [chat]: one POST of "{}" with HOLLOX-SYNC's build (or the chat build), for tests that
// need a hub of their own. Prints "result R status S stage X error E"; exits 0 when R is 1.
#include <cstdio>
#include <cstring>

#include "hubclient.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "chat") != 0)) {
    fprintf(stderr, "usage: hx_probe URL [chat]\n");
    return 2;
  }
  const HxProfile *profile = argc == 3 ? &hx_chat_profile : &hx_sync_profile;
  static char reply[65536];
  uint32_t status = 0;
  int result = hx_request_with(profile, argv[1], "POST", "{}", nullptr, reply, sizeof reply, &status);
  printf("result %d status %u stage %s error %u\n", result, (unsigned)status, hx_last_stage, (unsigned)hx_last_error);
  return result == 1 ? 0 : 1;
}
