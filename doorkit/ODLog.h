/*
** ODLog.h - the door log: one block per visit in the BBS's usual style, one time-stamped line per
** event. Closed until a program opens it; the kernel and od_exit reach it only through the hooks,
** which are installed while it is open.
*/
#ifndef ODLOG_H
#define ODLOG_H

#include <cstddef>
#include <ctime>

enum {
  kODLogTextCarrierLost = 0,
  kODLogTextErrorLevel = 5,
  kODLogTextPaging = 8,
  kODLogTextEntering = 11,
  kODLogTextChatReason = 12,
  kODLogStandardMax = 11,
  kODLogWorkSize = 1025, /* the work text an exit line is formatted into */
  kODLogReasonMax = 67,  /* the "Reason for chat" line is cut to this */
  kODLogChatReasonSize = 80
};

/* The standard-message writer and the close routine; null while the log is closed. */
extern int (*pfLogWrite)(int nMessage);
extern int (*pfLogClose)(int nErrorLevel);

/* What the caller gave as the reason for paging the SysOp; written after standard message 8. */
extern char szODLogChatReason[kODLogChatReasonSize];

/* Session start: the default log texts and day and month names where the program left them empty.
 */
void ODLogApplyDefaults(void);

/* Opens the log as od_log_open does, with the public-call check; no result. */
void ODLogEnable(void);

/* Writes log text nMessage (0 to 11) as an event line, opening the log if needed. 1 on success. */
int ODLogWriteStandardMsg(int nMessage);

/* Writes the exit line for nErrorLevel and closes the log; 1 when it was closed cleanly. */
int ODLogClose(int nErrorLevel);

/* One event line for the local time *pTime: "> hh:mm:ss  text", hours below 10 one column in. */
void ODLogFormatEvent(const struct tm *pTime, const char *pszText, char *pszLine, size_t nSize);

#endif
