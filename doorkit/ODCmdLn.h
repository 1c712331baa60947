/*
** ODCmdLn.h - the door command line: what session start learns from it, and the seam between the
** portable parser and the platform's own splitting, naming and message output.
*/
#ifndef ODCMDLN_H
#define ODCMDLN_H

#include <cstddef>
#include <cstdint>

/* At most this many elements, program name included, come out of one split. */
#define OD_CMDLN_MAX_ELEMENTS 4096

/* -B was given: remote_bps holds the speed the BBS named on the command line. */
extern int bODCmdLnSpeedGiven;
/* -P was given: com_port holds the port the BBS named, and nODCmdLnForcedPort repeats it as the
** port to open when the connection is opened. */
extern int bODCmdLnPortGiven;
extern int16_t nODCmdLnForcedPort;
/* -HANDLE or -SOCKET was given: the BBS handed over this very line, which no drop file replaces. */
extern int bODCmdLnHandleGiven;
extern uint32_t nODCmdLnHandle;
extern int bODCmdLnHandleIsSocket;
/* -STDIO was given: the caller is on standard input and output, whatever the drop file says. */
extern int bODCmdLnStdio;

/*
** The built-in splitter, with the shell's conventions. Writes the elements of pText one after
** another, each zero-terminated, into pOut (nOutSize units; pText's length + 1 always suffices) and
** stores their number. At most nMaxElements are produced. Returns 1, or 0 when pOut is too small
** (nothing is written past it).
*/
int ODCmdLnSplitBuiltIn(const char *pszText, char *pOut, size_t nOutSize, int nMaxElements,
                        int *pnCount);
int ODCmdLnSplitBuiltIn(const wchar_t *pszText, wchar_t *pOut, size_t nOutSize, int nMaxElements,
                        int *pnCount);

/* A split text: nCount zero-terminated elements one after another in one malloc'd block. */
struct tODCmdLnSplit {
  char *pchText;
  int nCount;
};

/* Platform part. */

/*
** Splits pszText (ANSI code page) with the platform's splitter, at most OD_CMDLN_MAX_ELEMENTS
** elements. Returns 1, or 0 when memory or a code-page conversion failed (pSplit is then empty).
*/
int ODCmdLnPlatSplit(const char *pszText, tODCmdLnSplit *pSplit);
/*
** The running program's own name as its command line gives it, in a new malloc'd text; an empty
** text when it cannot be had. Null only when memory or a code-page conversion failed.
*/
char *ODCmdLnPlatProgramName(void);
/* Shows the help text: a message box in a Windows GUI program, standard error otherwise. */
void ODCmdLnPlatShowHelp(const char *pszTitle, const char *pszText);
/* Reports a call made from the wrong kind of program to standard error and the debugger. */
void ODCmdLnPlatReportWrongEntry(const char *pszMessage);

#endif
