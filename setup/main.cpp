/*
** main.cpp - HOLLOX-CONFIG's entry: the JSON editor, the choice between setup and upgrade, and the
** wiping of every field that held the secret, whichever way the run ends.
*/
#include <cstdio>
#include <cstring>

#include "../hubclient/hx_os.h"
#include "setup.h"

namespace hollox_setup {
SetupState setup;
} // namespace hollox_setup

/* Runs one setup or upgrade; the exit code is 0 or 1. */
int main(int argc, char **argv) {
  using namespace hollox_setup;
  if (!json_open()) {
    fputs("Cannot initialize JSON parser\n", stderr);
    return 1;
  }
  int nExit;
  if (argc == 2 && strcmp(argv[1], "--upgrade") == 0) {
    nExit = upgrade_path();
  } else {
    SetupOptions options;
    setup_read_options(argc, argv, &options);
    nExit = setup_path(&options);
    hx_os_wipe(&options, sizeof options);
  }
  json_close();
  hx_os_wipe(&setup, sizeof setup);
  return nExit;
}
