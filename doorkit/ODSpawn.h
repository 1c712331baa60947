/*
** ODSpawn.h - child programs: the portable half (suspending the session, the command line a
** Windows child receives) and the platform half that starts one child and waits for it.
*/
#ifndef ODSPAWN_H
#define ODSPAWN_H

#include <cstddef>
#include <cstdint>

/*
** Starts pszPath (searched on the path when it names no directory) with the null-terminated
** argument vector papszArgs and the environment papszEnviro (null: the door's own), waits for it
** and stores its exit code. hKeepLine, when not 0, is the caller's line handle, which the child
** then inherits under the same number; nothing else of the session is passed on. bCutStdStreams
** (the caller's line is the door's standard input and output, and the child is not to have it)
** gives the child the null device for its standard input and output, and for its standard error
** when that is the same file as the output. Returns 1 when the child ran and ended normally, 0 when
** it could not be started or was killed.
*/
int ODSpawnPlatRun(const char *pszPath, const char *const *papszArgs, const char *const *papszEnviro,
                   uintptr_t hKeepLine, int bCutStdStreams, int *pnExitCode);

/*
** The one command-line text that a child splits back into papszArgs (Windows passes arguments that
** way): each argument blank-separated, quoted when it is empty or holds a blank or a quote, with
** backslashes doubled before a quote. Returns the length, or 0 when it does not fit nSize bytes.
*/
size_t ODSpawnJoinArguments(const char *const *papszArgs, char *pszOut, size_t nSize);

#endif
