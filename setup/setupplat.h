/*
** setupplat.h - HOLLOX-CONFIG's platform texts: its file names as this platform spells them and
** the lines that name the platform. The file services it uses are the shared ones of hx_os.h.
*/
#pragma once

#include <cstddef>

/* The installation's relative paths, with this platform's separator. */
struct SetupPaths {
  const char *pszGameJson;    /* "hollox.json" */
  const char *pszSyncJson;    /* "hub\sync.json" */
  const char *pszHubDir;      /* "hub" */
  const char *pszDataDir;     /* "data" */
  const char *pszOutbox;      /* "data\interbbs-outbox.tsv" */
  const char *pszCursor;      /* "data\interbbs-windows.cursor" */
  const char *pszLegacyState; /* "data\interbbs-sync.sqlite" */
  const char *pszLegacyLock;  /* "data\interbbs-sync.sqlite.lock" */
  const char *pszMigrate;     /* "hub\HOLLOX-MIGRATE.exe" */
};
extern const SetupPaths setup_paths;

/* The lines that name the platform: the two-line banner and the closing line, which names the
** door program as this platform calls it. */
struct SetupTexts {
  const char *pszBanner;   /* "HOLLOX 1.5.0 - Native Win32 SysOp Setup" */
  const char *pszPlatform; /* "Windows 7 x86 | No PowerShell or Python required" */
  const char *pszDone;     /* "Setup complete. Configure Synchronet to launch HOLLOX.exe." */
};
extern const SetupTexts setup_texts;
