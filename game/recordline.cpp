/*
** recordline.cpp - record-file lines, byte by byte: a zero byte inside a line would hide where a
** line-oriented read stopped, and the line after it would be taken as this one's tail.
*/
#include "recordline.h"

namespace hollox {

int read_record_line(FILE *file, char *line, size_t size, size_t longest) {
  size_t length = 0;
  int any = 0, skipped = 0;
  int ch;
  while ((ch = getc(file)) != EOF) {
    any = 1;
    if (ch == '\n') break;
    if (ch == '\0' || length + 1 >= size) skipped = 1;
    else line[length++] = (char)ch;
  }
  if (!any) return -1;
  while (length > 0 && line[length - 1] == '\r') --length;
  line[length] = '\0';
  return !skipped && length <= longest ? 1 : 0;
}

} // namespace hollox
