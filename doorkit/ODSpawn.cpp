/*
** ODSpawn.cpp - child programs. While a child runs the session stands still: what the caller
** should see is sent first, the kernel does not run (the main thread waits for the child), and
** afterwards the caller's screen is drawn again from the session model, since the child may have
** written over it. The idle time starts anew; the minutes spent count as the caller's and the
** next kernel pass takes them off.
*/
#include "ODSpawn.h"

#include <new>

#include "ODCore.h"
#include "ODKit.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "doorkit.h"

enum { kODSpawnDrainMs = 10000 };

/* A copy of the caller's screen to draw again afterwards; null without a session model. */
static uint8_t *ODSpawnSaveScreen(uint32_t *pnSize) {
  *pnSize = 0;
  if (!ODSessionScreenAvailable()) return nullptr;
  uint32_t nSize = ODSessionScreenSnapshotSize();
  uint8_t *pbtSnapshot = nSize > 0 ? new (std::nothrow) uint8_t[nSize] : nullptr;
  if (pbtSnapshot != nullptr && !ODSessionScreenSave(pbtSnapshot, nSize)) {
    delete[] pbtSnapshot;
    return nullptr;
  }
  *pnSize = nSize;
  return pbtSnapshot;
}

/* Draws every cell again: the model still holds the old screen, the caller's terminal may not. */
static void ODSpawnRedrawScreen(const uint8_t *pbtSnapshot, uint32_t nSize) {
  if (pbtSnapshot == nullptr) return;
  int32_t bFullRedraw = od_control.full_redraw;
  od_control.full_redraw = 1;
  od_control.current_attribute = 0xFFFF;
  od_restore_screen_ex(pbtSnapshot, nSize);
  od_control.full_redraw = bFullRedraw;
}

/* Runs one child with the session suspended around it; 1 when it ran, with its exit code. */
static int ODSpawnSuspended(const char *pszPath, const char *const *papszArgs, const char *const *papszEnviro,
                            int bKeepLine, int *pnExitCode) {
  ODWaitDrain(kODSpawnDrainMs);
  if (eODLifecycleState != kODLifecycleRunning) return 0;
  uint32_t nSnapshotSize = 0;
  uint8_t *pbtSnapshot = ODSpawnSaveScreen(&nSnapshotSize);
  if (od_control.before_shell_hook != nullptr) od_control.before_shell_hook();
  /* A caller on the door's standard streams would reach the child through them unless they are cut. */
  int nMethod = kComMethodUnspecified;
  int bRemote = ODKitIsRemote();
  int bLineOnStdStreams = bRemote && hSerialPort != nullptr &&
                          ODComGetMethod(hSerialPort, &nMethod) == kODRCSuccess && nMethod == kComMethodStdio;
  uintptr_t hKeepLine = bKeepLine && bRemote && !bLineOnStdStreams ? od_control.com_open_handle : 0;

  int nLevel = ODSyncAPIRelease();
  int bRan = ODSpawnPlatRun(pszPath, papszArgs, papszEnviro, hKeepLine, bLineOnStdStreams && !bKeepLine,
                            pnExitCode);
  ODSyncAPIReacquire(nLevel);

  /* Before the redraw: its output may run a kernel pass, which must not count the child's time as idle. */
  ODInQueueResetLastActivity(hODInputQueue);
  ODSpawnRedrawScreen(pbtSnapshot, nSnapshotSize);
  delete[] pbtSnapshot;
  if (od_control.after_shell_hook != nullptr) od_control.after_shell_hook();
  return bRan;
}

/* Runs a command line; 1 when the program ran. */
int od_spawn(const char *pszCommandLine) {
  ODAPIFrame frame;
  if (!frame.ok()) return 0;
  if (pszCommandLine == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  int nCount = 0;
  char **papszSplit = od_split_cmd_line(pszCommandLine, &nCount);
  if (papszSplit == nullptr) return 0;
  /* Element 0 of the split is this program; the command line's words follow it. */
  int bRan = 0;
  if (nCount < 2) {
    od_control.error_code = ERR_PARAMETER;
  } else {
    int nExitCode = 0;
    bRan = ODSpawnSuspended(papszSplit[1], papszSplit + 1, nullptr, 0, &nExitCode);
    if (!bRan) od_control.error_code = ERR_GENERALFAILURE;
  }
  od_free_split_cmd_line(papszSplit);
  return bRan;
}

/* Runs a program with its own arguments and environment; its exit code, or -1 on failure. */
int od_spawnvpe(int nModeFlag, const char *pszPath, const char *const *papszArgs,
                const char *const *papszEnviro) {
  ODAPIFrame frame;
  if (!frame.ok()) return -1;
  if (pszPath == nullptr || pszPath[0] == '\0' || (nModeFlag & ~OD_SPAWN_KEEP_LINE) != OD_SPAWN_WAIT) {
    od_control.error_code = ERR_PARAMETER;
    return -1;
  }
  const char *apszJustPath[2] = {pszPath, nullptr};
  int nExitCode = 0;
  if (!ODSpawnSuspended(pszPath, papszArgs != nullptr ? papszArgs : apszJustPath, papszEnviro,
                        (nModeFlag & OD_SPAWN_KEEP_LINE) != 0, &nExitCode)) {
    od_control.error_code = ERR_GENERALFAILURE;
    return -1;
  }
  return nExitCode;
}

/* ---- the command line of a Windows child ---- */

static int ODSpawnPut(char *pszOut, size_t nSize, size_t *pnUsed, char ch) {
  if (*pnUsed + 1 >= nSize) return 0;
  pszOut[(*pnUsed)++] = ch;
  pszOut[*pnUsed] = '\0';
  return 1;
}

static int ODSpawnPutRepeated(char *pszOut, size_t nSize, size_t *pnUsed, char ch, size_t nTimes) {
  for (size_t i = 0; i < nTimes; ++i)
    if (!ODSpawnPut(pszOut, nSize, pnUsed, ch)) return 0;
  return 1;
}

/* One argument, quoted so that the splitting rules give it back unchanged. */
static int ODSpawnPutArgument(char *pszOut, size_t nSize, size_t *pnUsed, const char *pszArg) {
  int bQuote = pszArg[0] == '\0';
  for (const char *p = pszArg; *p != '\0' && !bQuote; ++p) bQuote = *p == ' ' || *p == '\t' || *p == '"';
  if (!bQuote) {
    for (const char *p = pszArg; *p != '\0'; ++p)
      if (!ODSpawnPut(pszOut, nSize, pnUsed, *p)) return 0;
    return 1;
  }
  if (!ODSpawnPut(pszOut, nSize, pnUsed, '"')) return 0;
  for (const char *p = pszArg;; ++p) {
    size_t nSlashes = 0;
    while (*p == '\\') {
      ++nSlashes;
      ++p;
    }
    /* Backslashes escape only in front of a quote: the argument's own or the closing one. */
    int bBeforeQuote = *p == '"' || *p == '\0';
    if (!ODSpawnPutRepeated(pszOut, nSize, pnUsed, '\\', bBeforeQuote ? 2 * nSlashes : nSlashes)) return 0;
    if (*p == '\0') break;
    if (*p == '"' && !ODSpawnPut(pszOut, nSize, pnUsed, '\\')) return 0;
    if (!ODSpawnPut(pszOut, nSize, pnUsed, *p)) return 0;
  }
  return ODSpawnPut(pszOut, nSize, pnUsed, '"');
}

size_t ODSpawnJoinArguments(const char *const *papszArgs, char *pszOut, size_t nSize) {
  if (nSize == 0) return 0;
  size_t nUsed = 0;
  pszOut[0] = '\0';
  for (int i = 0; papszArgs[i] != nullptr; ++i) {
    if (i > 0 && !ODSpawnPut(pszOut, nSize, &nUsed, ' ')) return 0;
    if (!ODSpawnPutArgument(pszOut, nSize, &nUsed, papszArgs[i])) return 0;
  }
  return nUsed;
}
