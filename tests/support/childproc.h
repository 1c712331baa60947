/*
** childproc.h - a test that needs several processes (nodes sharing a lock, callers racing for a
** reservation) starts this same test program again as children. A child is told apart by an
** environment variable: it runs its body before GoogleTest starts and exits with the body's result.
*/
#ifndef CHILDPROC_H
#define CHILDPROC_H

#include <cstdint>

/* One started child; id is 0 when none is running. */
struct tChildProc {
  intptr_t id;
};

/*
** When pszEnvName is set and not empty in this process's environment, runs fnBody with its value
** and exits with what fnBody returned; otherwise returns 0 and does nothing. Call it from a
** namespace-scope initialiser, so a child never reaches GoogleTest:
**   [[maybe_unused]] const int nChild = ChildProcDispatch("MY_CHILD_DIR", RunChild);
*/
int ChildProcDispatch(const char *pszEnvName, int (*fnBody)(const char *pszValue));

/*
** Starts this same program again with pszEnvName=pszValue added to (or replacing in) a copy of the
** current environment; the parent's own environment is not changed, so children may be started
** from several threads. Returns 1 on success, with *pChild set.
*/
int ChildProcStartSelf(const char *pszEnvName, const char *pszValue, tChildProc *pChild);

/*
** Waits up to nTimeoutMs for the child to end and returns its exit code. A child still running at
** the time-out is killed; that, a child ended by a signal and any error return -1. The child is
** released either way (pChild->id becomes 0).
*/
int ChildProcWait(tChildProc *pChild, int nTimeoutMs);

/* The full path of the running program; "" (with nSize >= 1) when it cannot be found. */
void ChildProcSelfPath(char *pszPath, int nSize);

#endif
