/*
** statusdoor.cpp - a small door of its own for the status-line test, built on the kit's public
** header only, as a door author would write it: a local session (the kit options come as one
** text), the status line set and cleared, personalities chosen and added. Each call's outcome and
** the bottom rows of the local screen (through od_save_screen) go into a report file.
**
**   statusdoor <report file> "<kit options>"
*/
#include <cstdio>
#include <cstring>

#include "doorkit.h"

static FILE *pReport = nullptr;
static unsigned char abtScreen[4012];

static void OwnStatus(uint8_t btOperation) { (void)btOperation; }

static void Note(const char *pszWhat, int nResult) {
  fprintf(pReport, "%s -> %d error %d\n", pszWhat, nResult, od_control.error_code);
  od_control.error_code = ERR_NONE;
}

/* Row nRow (1-based) of the saved local screen without its trailing blanks, and its first attribute. */
static void NoteRow(int nRow) {
  int nColumns = abtScreen[0];
  const unsigned char *pbtRow = abtScreen + 12 + (nRow - 1) * nColumns * 2;
  char szText[81];
  int nLength = 0;
  for (int i = 0; i < nColumns && i < 80; ++i) szText[i] = (char)pbtRow[i * 2];
  for (nLength = nColumns < 80 ? nColumns : 80; nLength > 0 && szText[nLength - 1] == ' '; --nLength) {}
  szText[nLength] = '\0';
  fprintf(pReport, "row %d attribute %02x [%s]\n", nRow, pbtRow[1], szText);
}

static void NoteScreen(void) {
  if (!od_save_screen(abtScreen)) {
    Note("od_save_screen", 0);
    return;
  }
  fprintf(pReport, "rows %d output %d-%d\n", abtScreen[1], abtScreen[3], abtScreen[5]);
  NoteRow(24);
  NoteRow(25);
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  pReport = fopen(argv[1], "w");
  if (pReport == nullptr) return 2;
  strcpy(od_control.program_name, "Status Door");
  od_parse_cmd_line(argv[2]);
  od_init();

  od_set_statusline(STATUS_NORMAL);
  Note("statusline 0", 0);
  NoteScreen();
  od_set_statusline(9);
  Note("statusline 9", 0);
  od_set_statusline(STATUS_NONE);
  Note("statusline 8", 0);
  NoteScreen();
  Note("personality PCBoard", od_set_personality("PCBoard"));
  Note("personality Maximus", od_set_personality("Maximus"));
  Note("add Telegard", od_add_personality("Telegard", 1, 23, OwnStatus));
  Note("personality telegard", od_set_personality("telegard"));
  fclose(pReport);
  od_exit(0, 0);
  return 0;
}
