/*
** chat_file_win32.cpp - MoveFileExA replace with write-through, CopyFileA refusing to overwrite.
*/
#include "chat_file.h"

#include <windows.h>

// Write-through makes the call return only once the move has reached the disk.
int chat_file_replace(const char *pszFrom, const char *pszTo) {
  return MoveFileExA(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int chat_file_copy_new(const char *pszFrom, const char *pszTo) {
  // TRUE is bFailIfExists: an existing pszTo is left untouched and the result is 0.
  return CopyFileA(pszFrom, pszTo, TRUE) ? 1 : 0;
}

FILE *chat_file_create(const char *pszPath) { return fopen(pszPath, "wb"); }

unsigned long chat_process_id(void) { return (unsigned long)GetCurrentProcessId(); }
