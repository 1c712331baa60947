// HOLLOX-HUB's settings: the command line, and an optional configuration file of "key = value"
// lines with the same keys (listen, cert, key, db, enroll; "#" starts a comment). The command line
// wins over the file.
#pragma once

#include <string>

#include "hub.h"

enum HubConfigResult { HUB_CONFIG_BAD = 0, HUB_CONFIG_OK = 1, HUB_CONFIG_HELP = 2 };

int hub_config_parse(int argc, const char *const *argv, HubConfig *config, std::string *error);

// "HOST:PORT" or "[V6]:PORT" into the config; 0 when malformed.
int hub_config_listen(const std::string &text, HubConfig *config);

extern const char hub_usage[];
