/*
** setupplat_posix.cpp - the setup program's operating-system calls on Linux: forward-slash paths,
** O_EXCL creation with fsync, O_EXCL copies, and posix_spawn + waitpid for the migration.
*/
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hollox_version.h"
#include "setupplat.h"

extern char **environ;

const SetupPaths setup_paths = {
    "hollox.json",
    "hub/sync.json",
    "hub",
    "data",
    "data/interbbs-outbox.tsv",
    "data/interbbs-windows.cursor",
    "data/interbbs-sync.sqlite",
    "data/interbbs-sync.sqlite.lock",
};

const SetupTexts setup_texts = {
    "HOLLOX " HOLLOX_HUB_CLIENT_VERSION " - Native Linux SysOp Setup",
    "Linux | No PowerShell or Python required",
    "Setup complete. Configure Synchronet to launch HOLLOX.",
};

/* Writes all bytes, retrying short writes and interruptions. */
static int write_all(int fd, const char *pData, size_t nLength) {
  while (nLength > 0) {
    ssize_t nWritten = write(fd, pData, nLength);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return 0;
    pData += nWritten;
    nLength -= static_cast<size_t>(nWritten);
  }
  return 1;
}

int setup_create_new(const char *pszPath, const char *pData, size_t nLength) {
  int fd = open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return SETUP_CREATE_FAILED;
  int bOk = write_all(fd, pData, nLength) && fsync(fd) == 0;
  if (close(fd) != 0) bOk = 0;
  return bOk ? SETUP_CREATED : SETUP_WRITE_FAILED;
}

int setup_copy_new(const char *pszSource, const char *pszDest, int bOwnerOnly) {
  int fdIn = open(pszSource, O_RDONLY | O_CLOEXEC);
  if (fdIn < 0) return SETUP_COPY_FAILED;
  int fdOut = open(pszDest, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, bOwnerOnly ? 0600 : 0644);
  if (fdOut < 0) {
    int nError = errno;
    close(fdIn);
    return nError == EEXIST ? SETUP_COPY_TAKEN : SETUP_COPY_FAILED;
  }
  char abBuffer[8192];
  int bOk = 1;
  for (;;) {
    ssize_t nRead = read(fdIn, abBuffer, sizeof abBuffer);
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead < 0) bOk = 0;
    if (nRead <= 0) break;
    if (!write_all(fdOut, abBuffer, static_cast<size_t>(nRead))) {
      bOk = 0;
      break;
    }
  }
  if (bOk && fsync(fdOut) != 0) bOk = 0;
  if (close(fdOut) != 0) bOk = 0;
  close(fdIn);
  /* A half-made backup would pass for a good one. */
  if (!bOk) unlink(pszDest);
  return bOk ? SETUP_COPIED : SETUP_COPY_FAILED;
}

int setup_run_migration(const char *pszState, const char *pszOutbox, const char *pszCursor, int *pExitCode) {
  char szProgram[] = "hub/HOLLOX-MIGRATE";
  char *apszArgs[] = {szProgram, const_cast<char *>(pszState), const_cast<char *>(pszOutbox),
                      const_cast<char *>(pszCursor), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, szProgram, nullptr, nullptr, apszArgs, environ) != 0) return 0;
  int nStatus = 0;
  pid_t nWaited;
  do {
    nWaited = waitpid(pid, &nStatus, 0);
  } while (nWaited < 0 && errno == EINTR);
  *pExitCode = nWaited == pid && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1;
  return 1;
}
