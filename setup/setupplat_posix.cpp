/*
** setupplat_posix.cpp - the setup program's texts on Linux: forward-slash paths and the lines that
** name the platform.
*/
#include <cstdio>

#include "hollox_version.h"
#include "setupplat.h"

const SetupPaths setup_paths = {
    "hollox.json",
    "hub/sync.json",
    "hub",
    "data",
    "data/interbbs-outbox.tsv",
    "data/interbbs-windows.cursor",
    "data/interbbs-sync.sqlite",
    "data/interbbs-sync.sqlite.lock",
    "hub/HOLLOX-MIGRATE",
};

const SetupTexts setup_texts = {
    "HOLLOX " HOLLOX_HUB_CLIENT_VERSION " - Native Linux SysOp Setup",
    "Linux | No PowerShell or Python required",
    "Setup complete. Configure Synchronet to launch HOLLOX.",
};
