/*
** ODInEx.h - session start and end: what od_init and od_exit share.
*/
#ifndef ODINEX_H
#define ODINEX_H

#include <cstdint>

/* Set once od_parse_cmd_line or od_parse_cmd_line_cons has run. */
extern int bODCommandLineParsed;
/* DOOR32.SYS asked for telnet handling on the handed-over socket. */
extern int bODTelnetSocket;
/* The speed the drop file gave, put back into remote_bps at exit. */
extern uint32_t nODDropFileSpeed;
/* The minutes the caller had when the session started. */
extern int16_t nODStartingMinutes;

/* Seconds since 1970 when the session started. */
#include <ctime>
time_t ODInitStartTime(void);

/* Reports a start-up failure (message box or standard error). */
void ODInitError(const char *pszMessage);

#endif
