// The upload cursor file: the outbox offset of the first byte not yet acknowledged, as "%llu\n".
// The setup program creates it, HOLLOX-SYNC advances it, and both read it through here.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  HX_CURSOR_MALFORMED = 0,
  HX_CURSOR_OK = 1,
  HX_CURSOR_OUT_OF_RANGE = 2,
  HX_CURSOR_UNREADABLE = 3,  // hx_cursor_read only: no whole file within HX_CURSOR_FILE_SIZE - 1 bytes
};

enum {
  HX_CURSOR_FILE_SIZE = 80,  // the cursor text is at most 78 bytes
  HX_CURSOR_TEXT_SIZE = 24,  // "%llu\n" of any offset, terminator included
};

// Reads a cursor text: optional leading white space, the digits of an unsigned 64-bit number, then
// the end, a line feed or a carriage return. HX_CURSOR_OK with *offset set, else the reason.
int hx_cursor_parse(const char *text, uint64_t *offset);

// Reads and parses the cursor file at path: one of the results above.
int hx_cursor_read(const char *path, uint64_t *offset);

// The file's text for offset, "%llu\n", into HX_CURSOR_TEXT_SIZE bytes.
void hx_cursor_text(uint64_t offset, char out[HX_CURSOR_TEXT_SIZE]);

// Replaces the cursor file at path with offset (hx_atomic); 1 when the file was replaced.
int hx_cursor_write(const char *path, uint64_t offset);
