/*
** ODInEx.h - session start and end: what od_init, od_exit and the drop-file code share.
*/
#ifndef ODINEX_H
#define ODINEX_H

#include <cstdint>
#include <ctime>

/* Set once od_parse_cmd_line or od_parse_cmd_line_cons has run. */
extern int bODCommandLineParsed;
/* DOOR32.SYS asked for telnet handling on the handed-over socket. */
extern int bODTelnetSocket;
/* The caller's line is 8-bit clean (od_get_user_8bit); the drop file sets it. */
extern int bUserEightBit;
/* The speed the drop file gave, put back into remote_bps at exit. */
extern uint32_t nODDropFileSpeed;
/* The minutes the caller had when the session started. */
extern int16_t nODStartingMinutes;
/* The connection was opened on a handle the BBS handed over (no modem to talk to at exit). */
extern int bODHandedOverHandle;

/* Seconds since 1970 when the session started; -1 when the clock could not be read. */
time_t ODInitStartTime(void);

/* The error level of a start that failed (no drop file, a refused BBSDEV.DRP, a broken
** reservation file, ...), unless the door set errorlevel_table[0]. */
enum { kODStartupFailureErrorLevel = 6 };

/*
** Reports a start-up failure: "program: message" on standard error in a console program, a
** message box in a GUI program (closing itself after a few seconds, none with -SILENT), with the
** hint about -HELP and -LOCAL once the command line was parsed.
*/
void ODInitError(const char *pszMessage);

/*
** Reads and checks a BBSDEV.DRP file. 1 when it was accepted: the control block then holds what it
** said, and its text stays in memory until ODInitBBSDevFree. 0 rejects it and changes nothing.
*/
int ODInitReadBBSDevDropFile(const char *pszPath);
void ODInitBBSDevFree(void);

/* 1 once an exit has been asked for, recorded or is running: its error level is already chosen. */
int ODExitUnderWay(void);

/* Drop-file write-back at exit, for the kinds that are written back. */
void ODInExWriteBackDropFile(void);

/*
** Plays a modem command: "~" waits a second, "|" sends a carriage return, other characters are
** sent, each followed by a 200 ms pause; a space switches between sending and expecting, so the
** text after it (up to the next space, at most 40 characters) is a reply that must arrive within
** 2 seconds. A missing reply plays the whole command once more. 1 when a play went through.
*/
struct tODModemIO {
  void *pContext;
  void (*pfSend)(void *pContext, uint8_t btOut);
  int (*pfReceive)(void *pContext, uint8_t *pbtIn); /* 1 with a byte, 0 when none is waiting */
  void (*pfSleep)(void *pContext, uint32_t nMilliseconds);
  uint64_t (*pfNowMs)(void *pContext);
};
int ODInExPlayModemCommand(const char *pszCommand, const tODModemIO *pIO);

/*
** A framed box on the local screen (console programs), with the cells it covers kept so that
** taking it away leaves the screen as it was.
*/
enum { kODLocalBoxAttribute = 0x1F };
struct tODLocalBox {
  int bShown;
  int nLeft, nTop, nRight, nBottom; /* 1-based, inclusive */
  uint8_t abtSaved[80 * 25 * 2];
};
/*
** Asks for the local caller's name in a box on the local screen and reads it from the local
** keyboard into pszName (nNameSize bytes, at most 35 characters).
*/
void ODInExLocalNamePrompt(char *pszName, int nNameSize);
/* Draws the frame with pszTitle in its top edge and a blank inside. 1 when shown. */
int ODInExBoxShow(tODLocalBox *pBox, int nLeft, int nTop, int nRight, int nBottom,
                  const char *pszTitle);
/* Writes pszText inside a shown box at a 1-based screen position. */
void ODInExBoxText(const tODLocalBox *pBox, int nColumn, int nRow, const char *pszText);
void ODInExBoxHide(tODLocalBox *pBox);

#endif
