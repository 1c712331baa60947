/*
** hostrun.h - end-to-end test support: runs the local BBS host as a real process (its standard
** output read through a pipe) and plays a caller on a real TCP connection to it.
*/
#ifndef HOSTRUN_H
#define HOSTRUN_H

#include <string>
#include <vector>

/* A running host. */
struct tHostRun {
  int nProcess = 0;       /* 0 when not running */
  int hOutput = -1;       /* the read end of the host's standard output */
  int nPort = 0;          /* the port it listens on */
  std::string output;     /* everything it printed so far */
};

/*
** Starts the host with these arguments (the program itself excluded) and waits until it listens.
** Returns 1; on failure 0 with the host's output in pHost->output.
*/
int HostRunStart(tHostRun *pHost, const std::vector<std::string> &args);
/* Waits until the host's output holds text. Returns 1, or 0 after nTimeoutMs. */
int HostRunWaitFor(tHostRun *pHost, const std::string &text, int nTimeoutMs);
/*
** Waits for the host to end and stores its exit code (128 + the signal when a signal ended it).
** Returns 1, or 0 when it did not end within nTimeoutMs (it is then killed).
*/
int HostRunWaitExit(tHostRun *pHost, int nTimeoutMs, int *pnExitCode);
/* Asks the host to stop, as the SysOp's Ctrl-C would. */
void HostRunStop(tHostRun *pHost);
/* Kills a host that is still running and forgets it. */
void HostRunKill(tHostRun *pHost);

/* Kills the host when a test ends early. */
struct tHostRunGuard {
  tHostRun *pHost;
  ~tHostRunGuard() { HostRunKill(pHost); }
};

/* Connects to the host as a caller. Returns the socket, or -1. */
int CallerConnect(int nPort);
/* The caller's own port, as the door sees it from its side of the connection. */
int CallerLocalPort(int hSocket);
/* Sends every byte. Returns 1 on success. */
int CallerSend(int hSocket, const std::string &text);
/*
** Reads into *pSeen until it holds text, the connection closes, or nTimeoutMs passes.
** Returns 1 when text was seen.
*/
int CallerReadUntil(int hSocket, const std::string &text, int nTimeoutMs, std::string *pSeen);
/* Reads into *pSeen until the host closes the connection. Returns 1 when it closed within nTimeoutMs. */
int CallerReadToClose(int hSocket, int nTimeoutMs, std::string *pSeen);
void CallerHangUp(int hSocket);

/*
** Runs a program (found in PATH) to its end, its standard output and error gathered in *pOutput.
** Returns its exit code, or -1 when it could not run or did not end within nTimeoutMs (it is then
** killed).
*/
int TestRunProgram(const std::vector<std::string> &args, std::string *pOutput, int nTimeoutMs);

/* A new private directory under /tmp (short, so drop-file paths stay short). Empty on failure. */
std::string TestMakeTempDir(void);
/* The whole file, or an empty text when it cannot be read. */
std::string TestReadFile(const std::string &path);
/* The path with symbolic links resolved. */
std::string TestRealPath(const std::string &path);

#endif
