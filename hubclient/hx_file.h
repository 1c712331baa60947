// The platform half of hx_atomic.
#pragma once

// Moves the finished temporary file over path so that the new text is on disk before it is seen
// (replace and write through); 0 when the move failed and path still holds its old contents.
int hx_replace_file(const char *temporary, const char *path);
