/*
** ODTerm.h - the terminal a door was started on: standard input switched to raw mode for the
** session and put back the way it was on every way out (the session's own end, process exit, and
** the signals a host or SysOp ends a door with).
**
** Two users: the standard input/output line (ODComStdio.cpp), where a host's hang-up signal is a
** lost caller the kernel reports, and the Linux SysOp's local terminal (ODFrame_posix.cpp), where
** such a signal ends the program once the terminal is restored.
*/
#ifndef ODTERM_H
#define ODTERM_H

/* What a hang-up, termination, interrupt or quit signal does once the terminal is restored. */
enum {
  kODTermSignalEnds = 0,   /* the process ends by that signal, as it would have */
  kODTermSignalHangsUp = 1 /* the process goes on; ODTermHangUpSignalled then reports 1 */
};

/* ODTermRawStart results. */
enum { kODTermFailed = 0, kODTermRaw = 1, kODTermNotTerminal = 2 };

/*
** Installs the signal handling of nSignalMode and, when standard input is a terminal, remembers
** its settings and switches it to raw mode (no echo, no line editing, no signals from keys, bytes
** passed unchanged both ways). Calling it again only changes the signal mode.
*/
int ODTermRawStart(int nSignalMode);
/* Text written to standard output when a signal ends the process (kept, at most 63 bytes). */
void ODTermSetExitText(const char *pszText);
/* Puts the terminal back as it was found and the signal handlers back as they were. */
void ODTermRestore(void);
/* 1 once a hang-up or termination signal arrived in kODTermSignalHangsUp mode. */
int ODTermHangUpSignalled(void);
/* 1 when standard input and standard output both are terminals. */
int ODTermIsInteractive(void);
/* 1 when the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8. */
int ODTermLocaleIsUtf8(void);

#endif
