/*
** setupplat_win32.cpp - the setup program's texts on Windows: backslash paths and the lines that
** name the platform.
*/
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
    "HOLLOX 1.5.0 - Native Win32 SysOp Setup",
    "Windows 7 x86 | No PowerShell or Python required",
    "Setup complete. Configure Synchronet to launch HOLLOX.exe.",
};
