// Replacing a file on Windows: one MoveFileExA that replaces and writes through; the temporary file.
#include <windows.h>

#include "hx_file.h"

/* MoveFileExA returns only after the move is flushed to disk. */
int hx_replace_file(const char *temporary, const char *path) {
  return MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

/* The file takes the game directory's access rules, as chat.json does. */
FILE *hx_create_temporary(const char *temporary, int) { return fopen(temporary, "wb"); }
