/*
** migrate_standin.cpp - a stand-in for HOLLOX-MIGRATE in the setup program's tests: reads the
** acknowledged offset from the legacy checkpoint (with the setup program's own read-only reader) and
** writes the native cursor, exit 0. It fails (exit 3, no cursor) when HOLLOX_TEST_MIGRATE_FAIL is set
** or the checkpoint has no usable row.
** HOLLOX_TEST_MIGRATE_LOG names a file that receives its three arguments, one per line.
*/
#include <cstdio>
#include <cstdlib>

#include "../../setup/setup.h"

/* Appends the arguments to the log file the test named, if any. */
static void log_arguments(int argc, char **argv) {
  const char *pszLog = getenv("HOLLOX_TEST_MIGRATE_LOG");
  if (pszLog == nullptr) return;
  FILE *pFile = fopen(pszLog, "ab");
  if (pFile == nullptr) return;
  for (int i = 1; i < argc; ++i) fprintf(pFile, "%s\n", argv[i]);
  fclose(pFile);
}

int main(int argc, char **argv) {
  log_arguments(argc, argv);
  if (argc != 4 || getenv("HOLLOX_TEST_MIGRATE_FAIL") != nullptr) return 3;
  unsigned long long nOffset = 0;
  if (!hollox_setup::legacy_offset(argv[1], &nOffset)) return 3;
  FILE *pFile = fopen(argv[3], "wb");
  if (pFile == nullptr) return 3;
  int bOk = fprintf(pFile, "%llu\n", nOffset) > 0;
  if (fclose(pFile) != 0) bOk = 0;
  if (!bOk) {
    remove(argv[3]);
    return 3;
  }
  return 0;
}
