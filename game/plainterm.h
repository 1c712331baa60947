/*
** plainterm.h - what a caller whose BBS reports a plain text terminal is shown first.
*/
#ifndef PLAINTERM_H
#define PLAINTERM_H

namespace hollox {

/* 1 when the drop file says the caller's terminal can place the cursor (ANSI or AVATAR). */
int caller_has_ansi(void);
/*
** For a plain text caller: a plain notice that HOLLOX needs ANSI, then A goes on with ANSI turned on
** (BBSes often misreport the terminal) and Q or Escape returns the caller to the BBS. Does nothing
** for an ANSI caller.
*/
void plain_terminal_check(void);

} // namespace hollox

#endif
