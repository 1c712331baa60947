/*
** ODDropOtherWrite.cpp - the write-back of CHAIN.TXT, SFDOORS.DAT and TRIBBS.SYS at exit: the
** lines the kit read, from the control block's current values, and the carried lines as they were.
*/
#include <cstring>

#include "ODDrop.h"
#include "ODFormat.h"

// Gives the flag form of TRIBBS.SYS; any nonzero value counts as yes.
static void ODDropPutYesNo(tODDropWriter *pWriter, int bYes) {
  ODDropPut(pWriter, bYes ? "Y" : "N");
}
// Gives the flag form of SFDOORS.DAT, spelled out in capitals.
static void ODDropPutTrueFalse(tODDropWriter *pWriter, int bTrue) {
  ODDropPut(pWriter, bTrue ? "TRUE" : "FALSE");
}

/* CHAIN.TXT, 30 lines. */
void ODDropWriteChainTxt(tODDropWriter *pWriter) {
  int bLocal = ODDropIsLocalSession();
  ODDropPutNumber(pWriter, od_control.user_number);
  ODDropPut(pWriter, od_control.user_alias);
  ODDropPut(pWriter, od_control.user_name);
  ODDropPut(pWriter, od_control.user_callsign);
  ODDropPutCarried(pWriter, 0);
  // ODDropPut takes a string, so the single character needs its own terminator; a user_sex of '\0'
  // gives an empty line.
  char szSex[2] = {od_control.user_sex, '\0'};
  ODDropPut(pWriter, szSex);
  ODDropPutCarried(pWriter, 1);
  ODDropPut(pWriter, od_control.user_last_call_date);
  ODDropPutNumber(pWriter, od_control.user_screen_cols);
  ODDropPutNumber(pWriter, od_control.user_screen_rows);
  ODDropPutNumber(pWriter, od_control.user_security);
  ODDropPutNumber(pWriter, od_control.user_is_sysop);
  ODDropPutNumber(pWriter, od_control.user_is_cosysop);
  ODDropPutNumber(pWriter, od_control.user_ansi);
  ODDropPut(pWriter, bLocal ? "0" : "1");
  char szSeconds[32];
  // The control block counts minutes and the file seconds: 45 gives "    2700.00".
  ODFormatBounded(szSeconds, sizeof szSeconds, "    %d.00", od_control.user_time_left * 60);
  ODDropPut(pWriter, szSeconds);
  // These are slot numbers, not line numbers, and must match the carry entries of aChainTxtRules.
  static constexpr int anLines17To19[] = {3, 4, 5};
  ODDropPutCarriedList(pWriter, anLines17To19, 3);
  if (bLocal)
    ODDropPut(pWriter, "KB");
  else
    ODDropPutNumber(pWriter, od_control.remote_bps);
  // com_port counts from 0 with -1 for no port, so the file gets 0 for none and 1 for the first
  // port.
  ODDropPutNumber(pWriter, od_control.com_port + 1);
  ODDropPutCarried(pWriter, 6);
  ODDropPut(pWriter, od_control.user_password);
  ODDropPutCarried(pWriter, 2);
  // Slot 12 is the data bits line, which ODChainRead carries itself, so its text goes back as it
  // was read.
  static constexpr int anLines25To30[] = {7, 8, 9, 10, 11, 12};
  ODDropPutCarriedList(pWriter, anLines25To30, 6);
}

/* SFDOORS.DAT, 32 lines, and lines 33 to 39 when the file had them. */
void ODDropWriteSFDoors(tODDropWriter *pWriter) {
  ODDropPutNumber(pWriter, od_control.user_number);
  ODDropPut(pWriter, od_control.user_name);
  ODDropPut(pWriter, od_control.user_password);
  ODDropPutCarried(pWriter, 0);
  ODDropPutNumber(pWriter, od_control.remote_bps);
  ODDropPutNumber(pWriter, od_control.com_port + 1);
  ODDropPutNumber(pWriter, od_control.user_time_left);
  ODDropPutCarried(pWriter, 13);
  ODDropPutCarried(pWriter, 14);
  ODDropPutTrueFalse(pWriter, od_control.user_ansi);
  ODDropPutNumber(pWriter, od_control.user_security);
  ODDropPutNumber(pWriter, od_control.user_uploads);
  ODDropPutNumber(pWriter, od_control.user_downloads);
  static constexpr int anLines14To16[] = {1, 2, 3};
  ODDropPutCarriedList(pWriter, anLines14To16, 3);
  ODDropPutTrueFalse(pWriter, od_control.sysop_next);
  static constexpr int anLines18To20[] = {4, 5, 6};
  ODDropPutCarriedList(pWriter, anLines18To20, 3);
  ODDropPutTrueFalse(pWriter, od_control.error_correcting);
  ODDropPutNumber(pWriter, od_control.user_sf_counters[0]);
  ODDropPutNumber(pWriter, od_control.user_sf_counters[1]);
  ODDropPutNumber(pWriter, od_control.node_number);
  static constexpr int anLines25To27[] = {10, 11, 12};
  ODDropPutCarriedList(pWriter, anLines25To27, 3);
  ODDropPutNumber(pWriter, od_control.user_kb_downloaded_today);
  ODDropPutNumber(pWriter, od_control.user_kb_uploaded);
  ODDropPutNumber(pWriter, od_control.user_kb_downloaded);
  ODDropPut(pWriter, od_control.user_home_phone);
  ODDropPut(pWriter, od_control.user_location);
  if (apszDropFileInfo[15] == nullptr || apszDropFileInfo[15][0] == '\0') return;
  ODDropPutCarried(pWriter, 15);
  ODDropPutTrueFalse(pWriter, od_control.user_rip);
  ODDropPutTrueFalse(pWriter, od_control.user_wants_chat);
  ODDropPutCarried(pWriter, 17);
  ODDropPutNumber(pWriter, od_control.com_irq);
  ODDropPutNumber(pWriter, od_control.com_address);
  ODDropPutCarried(pWriter, 18);
}

/* TRIBBS.SYS, 20 lines; the birth date goes back with slashes. */
void ODDropWriteTriBBS(tODDropWriter *pWriter) {
  ODDropPutNumber(pWriter, od_control.user_number);
  ODDropPut(pWriter, od_control.user_name);
  ODDropPut(pWriter, od_control.user_password);
  ODDropPutNumber(pWriter, od_control.user_security);
  ODDropPutYesNo(pWriter, od_control.user_expert);
  ODDropPutYesNo(pWriter, od_control.user_ansi);
  ODDropPutNumber(pWriter, od_control.user_time_left);
  ODDropPut(pWriter, od_control.user_home_phone);
  ODDropPut(pWriter, od_control.user_location);
  char szBirthDate[sizeof od_control.user_birth_date];
  // Works on a copy so that od_control keeps the date with dashes. The copy is the full size of
  // the field and so includes the terminator that strlen relies on.
  memcpy(szBirthDate, od_control.user_birth_date, sizeof szBirthDate);
  // "03-15-72" becomes "03/15/72"; a date too short to have a character at either place is left
  // alone there.
  if (strlen(szBirthDate) > 2) szBirthDate[2] = '/';
  if (strlen(szBirthDate) > 5) szBirthDate[5] = '/';
  ODDropPut(pWriter, szBirthDate);
  ODDropPutNumber(pWriter, od_control.node_number);
  ODDropPutNumber(pWriter, od_control.com_port + 1);
  ODDropPutNumber(pWriter, od_control.connect_bps);
  ODDropPutNumber(pWriter, od_control.remote_bps);
  // Only a com_flow of 1 gives Y; 2, which the reader sets for anything but Y, and 0 both give N.
  ODDropPutYesNo(pWriter, od_control.com_flow == 1);
  ODDropPutYesNo(pWriter, od_control.sysop_next);
  ODDropPut(pWriter, od_control.system_name);
  ODDropPut(pWriter, od_control.sysop_name);
  ODDropPut(pWriter, od_control.user_alias);
  ODDropPutYesNo(pWriter, od_control.user_rip);
}
