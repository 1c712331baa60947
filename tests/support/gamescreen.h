/*
** gamescreen.h - what the game tests share: the one kit session of the test process (on a
** loopback socket, the caller's side optionally drained so a long run never stalls on a full
** socket) and the caller's screen as the kit's screen model holds it.
**
** Rows and columns count from 1, as the game places its text; the model is 80 x 24.
*/
#ifndef GAMESCREEN_H
#define GAMESCREEN_H

#include <ctime>
#include <string>

enum {
  kGameSessionDrain = 1, /* a thread reads what the door sends */
  kGameSessionKeep = 2   /* ... and keeps it for TestGameSent (implies kGameSessionDrain) */
};

/*
** Starts the session as the game has it: 24 rows, room for a whole campaign's keys typed ahead,
** no idle limit (a slow host such as Wine can play past it), an ANSI caller; with the flags, the
** drain thread. Returns 1 when the kit is running.
*/
int TestGameSessionStart(int nFlags);
/* Stops the drain thread (the session itself stays up). */
void TestGameSessionStopDrain(void);
/* What the door sent since the last TestGameForgetSent (kGameSessionKeep only). */
std::string TestGameSent(void);
void TestGameForgetSent(void);
/* Waits until the door's output has gone quiet, then says whether the kept output holds text. */
int TestGameSentContains(const char *pszText);

/* A blank screen for the next test: an ANSI caller, grey on black, no keys waiting, nothing sent. */
void TestGameClearScreen(void);

/* The character and the attribute of one cell of the screen model. */
int CharAt(int nRow, int nColumn);
int AttrAt(int nRow, int nColumn);
/* nLength characters from (nRow, nColumn), as they are. */
std::string ScreenText(int nRow, int nColumn, size_t nLength);
/* Columns nFirst to nLast of a row, as they are. */
std::string RowText(int nRow, int nFirst, int nLast);
/* Columns nFirst to nLast of a row, trailing blanks dropped. */
std::string Text(int nRow, int nFirst, int nLast);
/* The row from nColumn to its end, trailing blanks dropped. */
std::string ScreenRest(int nRow, int nColumn);
/* The whole screen, one row a line, for failure messages. */
std::string ScreenDump(void);

/* What a "\n" written in text mode becomes on this platform ("\r\n" on Windows). */
const std::string &TestTextNewline(void);

/* Noon UTC of a day (month 0-11), counted by hand: not every C library has timegm. */
time_t TestNoonUtc(int nYear, int nMonth, int nDay);
/* The same in 2026, the year most game tests play in. */
time_t TestDay2026(int nMonth, int nDay);

#endif
