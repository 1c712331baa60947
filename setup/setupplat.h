/*
** setupplat.h - what HOLLOX-CONFIG needs from the operating system: its file names as this platform
** spells them, exclusive creation, copying without overwriting and starting the checkpoint migration.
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

/* Results of setup_create_new. */
enum { SETUP_CREATED = 0, SETUP_CREATE_FAILED = 1, SETUP_WRITE_FAILED = 2 };

/* Creates path only if nothing is there, writes the bytes and flushes them to disk. A failure after
** the creation leaves the partial file in place. */
int setup_create_new(const char *pszPath, const char *pData, size_t nLength);

/* Results of setup_copy_new. */
enum { SETUP_COPIED = 1, SETUP_COPY_TAKEN = 0, SETUP_COPY_FAILED = -1 };

/* Copies source to a destination that must not exist yet; SETUP_COPY_TAKEN when it does. With
** bOwnerOnly the copy is readable by its owner only where the system has such modes. */
int setup_copy_new(const char *pszSource, const char *pszDest, int bOwnerOnly);

/* Starts the migration program with the three paths and waits for it without a time limit. Returns 1
** with its exit code (1 when that cannot be read), or 0 when it could not be started. */
int setup_run_migration(const char *pszState, const char *pszOutbox, const char *pszCursor, int *pExitCode);
