/*
** ODPlat.h - small platform services: sleeping, clocks, timers, the local bell and directory listing.
*/
#ifndef ODPLAT_H
#define ODPLAT_H

#include <cstdint>
#include <cstdio>

/* Sleeps nMilliseconds; 0 only gives the rest of the time slice away. */
void ODPlatSleep(uint32_t nMilliseconds);

/* A monotonic millisecond clock with an arbitrary origin. */
uint64_t ODPlatMonotonicMs(void);

/* The wall clock as 100-nanosecond ticks since 1601 (the Windows file-time scale). */
uint64_t ODPlatFileTimeNow(void);

/* Sounds the local bell; on hosts without a local window it does nothing. */
void ODPlatBeep(void);

/* Ends the process at once with the given exit code. */
[[noreturn]] void ODPlatExitProcess(int nExitCode);

/* Shows a start-up failure to whoever is at the machine: standard error, and in a Windows GUI
** program also a message box when bShowBox is set. The box closes itself after a few seconds so
** that an unattended node is never held up. */
void ODPlatShowError(const char *pszTitle, const char *pszMessage, int bShowBox);

/* What kind of program is running, from its own executable header. */
enum tODProgramKind {
  kODProgramKindUnknown = 0,
  kODProgramKindWindowsGui = 1,
  kODProgramKindWindowsConsole = 2
};
/* A tODProgramKind. A Linux build counts as the door (Windows GUI) kind. */
int ODPlatProgramKind(void);

/* Keeps an open file out of every program the door starts later (close-on-exec). */
void ODPlatKeepFileFromChildren(FILE *pFile);

/*
** Calls pfVisit with the name of each entry of the directory (not "." or ".."), in the directory's
** own order, until it returns 0. 1 when the directory could be read, 0 when it could not be opened.
*/
typedef int (*tODNameVisitor)(const char *pszName, void *pContext);
int ODPlatForEachName(const char *pszDir, tODNameVisitor pfVisit, void *pContext);

/* The value of an environment variable, or null. */
const char *ODPlatGetEnv(const char *pszName);

/* A millisecond count-down timer. */
struct tODTimer {
  uint64_t nStartMs;
  uint64_t nDurationMs;
};
void ODTimerStart(tODTimer *pTimer, uint64_t nDurationMs);
int ODTimerElapsed(const tODTimer *pTimer);
uint64_t ODTimerLeft(const tODTimer *pTimer);

#endif
