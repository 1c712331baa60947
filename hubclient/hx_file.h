// The platform half of hx_atomic.
#pragma once

#include <cstdio>

// Creates (or empties) the temporary file for writing; with owner_only set it is readable and
// writable by its owner only where the system has such modes. Null on failure.
FILE *hx_create_temporary(const char *temporary, int owner_only);

// Moves the finished temporary file over path so that the new text is on disk before it is seen
// (replace and write through); 0 when the move failed and path still holds its old contents.
int hx_replace_file(const char *temporary, const char *path);
