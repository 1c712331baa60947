/*
** ODLog.cpp - the door log. Each visit appends a block: a header with the date and the program's
** name, the "entering door" line, one line per event and the exit line. Every line is flushed as
** it is written, so a session that dies leaves all it had logged.
*/
#include "ODLog.h"

#include <cerrno>
#include <cstdio>

#include "ODFormat.h"
#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODSync.h"
#include "doorkit.h"

int (*pfLogWrite)(int nMessage) = nullptr;
int (*pfLogClose)(int nErrorLevel) = nullptr;
char szODLogChatReason[kODLogChatReasonSize] = "";

/* The open log, or null. */
static FILE *logfile_pointer = nullptr;

static constexpr const char *apszDefaultLogTexts[OD_LOG_TEXT_COUNT] = {
    "Carrier lost, exiting door",
    "System operator terminating call, exiting door",
    "User's time limit expired, exiting door",
    "User keyboard inactivity time limit exceeded, exiting door",
    "System operator returning user to BBS, exiting door",
    "Exiting door with errorlevel %d",
    "Invoking operating system shell",
    "Returning from operating system shell",
    "User paging system operator",
    "Entering sysop chat mode",
    "Terminating sysop chat mode",
    "%s entering door",
    "Reason for chat: %s",
    "Exiting door"};

static constexpr const char *apszDefaultDayNames[OD_LOG_DAY_COUNT] = {"Sun", "Mon", "Tue", "Wed",
                                                                      "Thu", "Fri", "Sat"};
static constexpr const char *apszDefaultMonthNames[OD_LOG_MONTH_COUNT] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void ODLogApplyDefaults(void) {
  for (int i = 0; i < OD_LOG_TEXT_COUNT; ++i)
    if (od_control.log_texts[i] == nullptr) od_control.log_texts[i] = apszDefaultLogTexts[i];
  for (int i = 0; i < OD_LOG_DAY_COUNT; ++i)
    if (od_control.log_day_names[i] == nullptr)
      od_control.log_day_names[i] = apszDefaultDayNames[i];
  for (int i = 0; i < OD_LOG_MONTH_COUNT; ++i)
    if (od_control.log_month_names[i] == nullptr)
      od_control.log_month_names[i] = apszDefaultMonthNames[i];
}

/* A log text, falling back to the default when the program cleared the entry. */
static const char *ODLogText(int nIndex) {
  const char *pszText = od_control.log_texts[nIndex];
  return pszText != nullptr ? pszText : apszDefaultLogTexts[nIndex];
}

/* A table entry, or "" when the program left it empty. */
static const char *ODLogName(const char *pszName) { return pszName != nullptr ? pszName : ""; }

void ODLogFormatEvent(const struct tm *pTime, const char *pszText, char *pszLine, size_t nSize) {
  if (pTime->tm_hour >= 10)
    ODFormatBounded(pszLine, nSize, "> %2.2d:%02d:%02d  %s\n", pTime->tm_hour, pTime->tm_min,
                    pTime->tm_sec, pszText);
  else
    ODFormatBounded(pszLine, nSize, ">  %1.1d:%02d:%02d  %s\n", pTime->tm_hour, pTime->tm_min,
                    pTime->tm_sec, pszText);
}

/* The local time now; 0 when the clock cannot be read. */
static int ODLogNow(struct tm *pTime) {
  time_t nNow = time(nullptr);
  if (nNow == (time_t)-1) return 0;
  const struct tm *pLocal = localtime(&nNow);
  if (pLocal == nullptr) return 0;
  *pTime = *pLocal;
  return 1;
}

/* Writes a whole line and flushes it; 1 when both went through. */
static int ODLogPut(const char *pszLine) {
  if (fputs(pszLine, logfile_pointer) < 0) return 0;
  return fflush(logfile_pointer) == 0;
}

/* One event line with the current local time. */
static int ODLogPutEvent(const char *pszText) {
  struct tm Now;
  if (!ODLogNow(&Now)) return 0;
  char szLine[kODLogWorkSize + 24];
  ODLogFormatEvent(&Now, pszText, szLine, sizeof szLine);
  return ODLogPut(szLine);
}

/* The block header and the "entering door" line. */
static int ODLogPutHeader(void) {
  struct tm Now;
  if (!ODLogNow(&Now)) return 0;
  char szLine[160];
  ODFormatBounded(szLine, sizeof szLine, "\n----------  %s %02d %s %02d, %s\n",
                  ODLogName(od_control.log_day_names[Now.tm_wday % OD_LOG_DAY_COUNT]), Now.tm_mday,
                  ODLogName(od_control.log_month_names[Now.tm_mon % OD_LOG_MONTH_COUNT]),
                  Now.tm_year % 100, od_control.program_name);
  if (!ODLogPut(szLine)) return 0;
  char szText[kODLogWorkSize];
  ODFormatBounded(szText, sizeof szText, ODLogText(kODLogTextEntering), od_control.user_name);
  return ODLogPutEvent(szText);
}

/*
** The opening steps shared by od_log_open, ODLogEnable and the calls that open on first use.
** A failure closes the file again and leaves the hooks empty; errno keeps the system's reason.
*/
static int ODLogOpenFile(void) {
  if (logfile_pointer != nullptr || od_control.log_disabled) return 1;
  const char *pszName = od_control.log_file_name[0] ? od_control.log_file_name : "DOOR.LOG";
  logfile_pointer = fopen(pszName, "a");
  if (logfile_pointer == nullptr) return 0;
  ODPlatKeepFileFromChildren(logfile_pointer);
  if (!ODLogPutHeader()) {
    int nError = errno;
    fclose(logfile_pointer);
    logfile_pointer = nullptr;
    errno = nError;
    return 0;
  }
  pfLogWrite = ODLogWriteStandardMsg;
  pfLogClose = ODLogClose;
  return 1;
}

int od_log_open(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  return ODLogOpenFile();
}

void ODLogEnable(void) {
  if (!ODSyncPublicCallAllowed()) return;
  ODLogOpenFile();
}

int od_log_write(const char *pszText) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (od_control.log_disabled) return 1;
  if (pszText == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  if (!ODLogOpenFile()) return 0;
  return ODLogPutEvent(pszText);
}

int ODLogWriteStandardMsg(int nMessage) {
  if (nMessage < 0 || nMessage > kODLogStandardMax) return 0;
  if (od_control.log_disabled) return 1;
  if (!ODLogOpenFile() || !ODLogPutEvent(ODLogText(nMessage))) return 0;
  if (nMessage != kODLogTextPaging) return 1;
  char szText[kODLogWorkSize];
  ODFormatBounded(szText, sizeof szText, ODLogText(kODLogTextChatReason), szODLogChatReason);
  szText[kODLogReasonMax] = '\0';
  return ODLogPutEvent(szText);
}

/* The exit line: the kernel's reason when it ended the session, else the error level. */
static int ODLogPutExitLine(int nErrorLevel) {
  if (btExitReason >= 1 && btExitReason <= 5) return ODLogPutEvent(ODLogText(btExitReason - 1));
  char szText[kODLogWorkSize];
  int nLength =
      ODFormatBounded(szText, sizeof szText, ODLogText(kODLogTextErrorLevel), nErrorLevel);
  if (nLength < 0 || (size_t)nLength >= sizeof szText) {
    od_control.error_code = ERR_LIMIT;
    return 1;
  }
  return ODLogPutEvent(szText);
}

int ODLogClose(int nErrorLevel) {
  if (logfile_pointer == nullptr) return 1;
  int bOk = od_control.log_disabled ? 1 : ODLogPutExitLine(nErrorLevel);
  if (fclose(logfile_pointer) != 0) bOk = 0;
  logfile_pointer = nullptr;
  pfLogWrite = nullptr;
  pfLogClose = nullptr;
  if (!bOk) od_control.error_code = ERR_GENERALFAILURE;
  return bOk;
}
