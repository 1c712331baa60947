/*
** setupplat_win32.cpp - the setup program's texts on Windows: backslash paths and the lines that
** name the platform.
*/
#include <cstdio>

#include "hollox_version.h"
#include "setupplat.h"

const SetupPaths setup_paths = {
    "hollox.json",
    "hub\\sync.json",
    "hub",
    "data",
    "data\\interbbs-outbox.tsv",
    "data\\interbbs-windows.cursor",
    "data\\interbbs-sync.sqlite",
    "data\\interbbs-sync.sqlite.lock",
    "hub\\HOLLOX-MIGRATE.exe",
};

const SetupTexts setup_texts = {
    "HOLLOX " HOLLOX_HUB_CLIENT_VERSION " - Native Win32 SysOp Setup",
    "Windows 7 x86 | No PowerShell or Python required",
    "Setup complete. Configure Synchronet to launch HOLLOX.exe.",
};
