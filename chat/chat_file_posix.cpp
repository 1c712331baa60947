/*
** chat_file_posix.cpp - durable replace (fsync, rename, fsync the directory), exclusive copy.
*/
#include "chat_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

/* The directory holding path, for its fsync after a rename. */
static std::string parent_of(const char *pszPath) {
  const char *pszSlash = strrchr(pszPath, '/');
  if (pszSlash == nullptr) return ".";
  // For a file directly under the root, such as "/chat.json", the general case below would yield
  // an empty path, which open rejects.
  if (pszSlash == pszPath) return "/";
  return std::string(pszPath, (size_t)(pszSlash - pszPath));
}

static int sync_path(const char *pszPath, int nFlags) {
  int hFile = open(pszPath, nFlags | O_CLOEXEC);
  if (hFile < 0) return 0;
  int bOk = fsync(hFile) == 0;
  close(hFile);
  return bOk;
}

// Flushes the data before the rename, so a crash cannot leave pszTo naming unwritten contents,
// then flushes the directory so the rename itself lasts. A 0 from that last step comes after pszTo
// has already been replaced.
int chat_file_replace(const char *pszFrom, const char *pszTo) {
  if (!sync_path(pszFrom, O_RDONLY)) return 0;
  if (rename(pszFrom, pszTo) != 0) return 0;
  return sync_path(parent_of(pszTo).c_str(), O_RDONLY | O_DIRECTORY);
}

int chat_file_copy_new(const char *pszFrom, const char *pszTo) {
  int hIn = open(pszFrom, O_RDONLY | O_CLOEXEC);
  if (hIn < 0) return 0;
  // O_EXCL fails on an existing pszTo, so the unlink below can only remove a file this call
  // created.
  int hOut = open(pszTo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (hOut < 0) {
    close(hIn);
    return 0;
  }
  char abBuffer[4096];
  int bOk = 1;
  for (;;) {
    ssize_t nRead = read(hIn, abBuffer, sizeof abBuffer);
    if (nRead == 0) break;
    if (nRead < 0) {
      bOk = 0;
      break;
    }
    // write may take fewer bytes than asked: after 1000 of 4096, the next pass offers the
    // remaining 3096.
    for (ssize_t nDone = 0; nDone < nRead;) {
      ssize_t nWritten = write(hOut, abBuffer + nDone, (size_t)(nRead - nDone));
      if (nWritten <= 0) {
        bOk = 0;
        break;
      }
      nDone += nWritten;
    }
    if (!bOk) break;
  }
  if (bOk && fsync(hOut) != 0) bOk = 0;
  close(hIn);
  if (close(hOut) != 0) bOk = 0;
  if (!bOk) unlink(pszTo);
  return bOk;
}

FILE *chat_file_create(const char *pszPath) {
  int hFile = open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (hFile < 0) return nullptr;
  FILE *pFile = fdopen(hFile, "wb");
  // On success the stream owns the descriptor; on failure it must be closed here.
  if (pFile == nullptr) close(hFile);
  return pFile;
}

unsigned long chat_process_id(void) { return (unsigned long)getpid(); }
