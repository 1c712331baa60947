/*
** synclog.cpp - the error log. HOLLOX-SYNC prints nothing; every message is one appended line of
** the log, ended as the platform ends text lines and led by the time in seconds since 1970 (UTC). A log
** that cannot be opened loses the line silently: there is nowhere else to say it.
*/
#include <cstdio>
#include <ctime>

#include "sync.h"
#include "syncplat.h"

/* Appends one finished line and closes the log. */
static void log_write(FILE *log, const char *line) {
  fputs(line, log);
  fclose(log);
}

void sync_log_error(const char *message) {
  FILE *log = fopen(kSyncLogPath, "ab");
  if (log == nullptr) return;
  char line[1024];
  snprintf(line, sizeof line, "%lu: %s (%s %lu)%s", (unsigned long)time(nullptr), message, kSyncOsErrorName,
           sync_last_os_error(), kSyncLogLineEnd);
  log_write(log, line);
}

void sync_log_detail(const char *context, const char *detail) {
  FILE *log = fopen(kSyncLogPath, "ab");
  if (log == nullptr) return;
  char line[1024];
  snprintf(line, sizeof line, "%lu: %s: %s%s", (unsigned long)time(nullptr), context, detail, kSyncLogLineEnd);
  log_write(log, line);
}
