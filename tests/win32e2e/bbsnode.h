/*
** bbsnode.h - what a Windows BBS does around one door visit, for the end-to-end tests: a node
** directory, the door copied into place, the door started with the port the test DOOR32.DLL is to
** connect to, and its exit code waited for with a time limit.
*/
#ifndef BBSNODE_H
#define BBSNODE_H

#include <string>

/* A path the build names (a Unix path under Wine) in the form Windows calls expect. */
std::string NodeWindowsPath(const char *pszPath);

/* A new empty directory under the user's temporary directory; empty on failure. */
std::string NodeMakeTempDir(void);
/* Makes pszDir, which must not exist yet. Returns 1 on success. */
int NodeMakeDir(const std::string &dir);
/* Copies a file, replacing what is there. Returns 1 on success. */
int NodeCopyFile(const std::string &from, const std::string &to);

struct tDoorProcess {
  void *hProcess = nullptr;
};

/*
** Starts exe with the argument text args in the directory cwd, its environment telling the test
** DOOR32.DLL to connect to nPort. Returns 1 when the process started.
*/
int DoorStart(tDoorProcess *pDoor, const std::string &exe, const std::string &args,
              const std::string &cwd, int nPort);
/* Waits up to nTimeoutMs for the door to end. Returns 1 with its exit code, 0 on time-out. */
int DoorWait(tDoorProcess *pDoor, int nTimeoutMs, unsigned *pnExitCode);
/* Ends the door if it still runs and releases it; safe on a door never started. */
void DoorKill(tDoorProcess *pDoor);

#endif
