/*
** stdioproc.h - end-to-end test support for doors whose caller (or SysOp) is on their standard
** input and output: a door started on two pipes, or on a pseudo-terminal of its own that is its
** controlling terminal, with the test on the other end. The process itself is waited for and
** killed with doorproc.h's DoorWaitExit and DoorKill.
*/
#ifndef STDIOPROC_H
#define STDIOPROC_H

#include <string>
#include <vector>

struct tStdioProc {
  int nProcess = 0;
  int hToDoor = -1;   /* the door's standard input (a pipe, or the terminal's other side) */
  int hFromDoor = -1; /* the door's standard output (the same descriptor on a terminal) */
  int hTerminal = -1; /* the test's own handle on the door's terminal, to read its settings */
};

/*
** Starts args[0] in directory cwd with env added to the environment ("NAME=value"), standard input
** and output on pipes (standard error stays the test's). Returns 1 with *pProc filled.
*/
int StdioProcStartPipes(tStdioProc *pProc, const std::vector<std::string> &args, const std::string &cwd,
                        const std::vector<std::string> &env);
/*
** The same on a new 80 x 25 pseudo-terminal with the kernel's default (cooked, echoing) settings,
** which becomes the door's standard input, output and error and its controlling terminal.
*/
int StdioProcStartTerminal(tStdioProc *pProc, const std::vector<std::string> &args, const std::string &cwd,
                           const std::vector<std::string> &env);
/* Writes every byte to the door. Returns 1 on success. */
int StdioProcWrite(tStdioProc *pProc, const std::string &text);
/*
** Appends to *pSeen what the door writes within nTimeoutMs (returning early once something came).
** Returns 0 once the door's output has ended, else 1.
*/
int StdioProcReadSome(tStdioProc *pProc, int nTimeoutMs, std::string *pSeen);
/* Reads until *pSeen holds text, the output ends or nTimeoutMs passes. Returns 1 when it holds it. */
int StdioProcReadUntil(tStdioProc *pProc, const std::string &text, int nTimeoutMs, std::string *pSeen);
/* Ends the door's standard input, as a host whose caller left does. */
void StdioProcCloseInput(tStdioProc *pProc);
/* Sends the door a signal. */
void StdioProcSignal(tStdioProc *pProc, int nSignal);
/* The door terminal's settings, every field, as bytes to compare; empty without a terminal. */
std::string StdioProcTerminalSettings(const tStdioProc *pProc);
/* Whether the door's terminal does line editing (canonical mode) and echoes what is typed. */
int StdioProcTerminalCooked(const tStdioProc *pProc);
/* Closes the test's descriptors (the process is the caller's to wait for or kill). */
void StdioProcClose(tStdioProc *pProc);

#endif
