/*
** setupplat_win32.cpp - the setup program's operating-system calls on Windows: backslash paths,
** CreateFileA CREATE_NEW + FlushFileBuffers, CopyFileA without overwriting, and CreateProcessA with
** a wait for the migration.
*/
#include <windows.h>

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
};

const SetupTexts setup_texts = {
    "HOLLOX " HOLLOX_HUB_CLIENT_VERSION " - Native Win32 SysOp Setup",
    "Windows 7 x86 | No PowerShell or Python required",
    "Setup complete. Configure Synchronet to launch HOLLOX.exe.",
};

int setup_create_new(const char *pszPath, const char *pData, size_t nLength) {
  HANDLE hFile = CreateFileA(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return SETUP_CREATE_FAILED;
  DWORD nWritten = 0;
  BOOL bOk = WriteFile(hFile, pData, static_cast<DWORD>(nLength), &nWritten, nullptr) && nWritten == nLength &&
             FlushFileBuffers(hFile);
  CloseHandle(hFile);
  return bOk ? SETUP_CREATED : SETUP_WRITE_FAILED;
}

int setup_copy_new(const char *pszSource, const char *pszDest, int) {
  if (CopyFileA(pszSource, pszDest, TRUE)) return SETUP_COPIED;
  DWORD nError = GetLastError();
  return nError == ERROR_FILE_EXISTS || nError == ERROR_ALREADY_EXISTS ? SETUP_COPY_TAKEN : SETUP_COPY_FAILED;
}

int setup_run_migration(const char *pszState, const char *pszOutbox, const char *pszCursor, int *pExitCode) {
  char szCommand[2048];
  int nLength = snprintf(szCommand, sizeof szCommand, "\"hub\\HOLLOX-MIGRATE.exe\" \"%s\" \"%s\" \"%s\"", pszState,
                         pszOutbox, pszCursor);
  if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof szCommand) return 0;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, szCommand, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process))
    return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD nCode = 1;
  if (!GetExitCodeProcess(process.hProcess, &nCode)) nCode = 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  *pExitCode = static_cast<int>(nCode);
  return 1;
}
