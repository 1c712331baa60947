/*
** testdoor.cpp - a small door built on the kit, for the end-to-end tests and for trying the local
** BBS host: it greets the caller with what the drop file said and echoes keys until q.
**
**   testdoor [kit options, e.g. -D <drop file>] [-INACTIVITY <seconds>] [-CHDIR <directory>] [-LOG]
**            [-SPAWN <program>] [-SPAWNKEEP <program>]
**
** Like the game on Linux, it hands its arguments to the kit as one command-line text; the kit
** ignores -INACTIVITY, -CHDIR, -LOG and -SPAWN, which are the door's own. With -SPAWN the key s
** runs the program with the one argument "child-was-here" through od_spawnvpe (-SPAWNKEEP: giving
** it the caller's line) and then shows "spawned <exit code>". -LOG opens the door log
** (DOOR.LOG in the working directory), which the kit then writes the session's end to. -CHDIR changes into a directory once
** the session has started, as a game changes into its own directory. It touches the kit only through its public calls
** and the control block, as a real door does.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "doorkit.h"

#define TESTDOOR_CMDLINE_SIZE 4096

/* Appends one character; 0 when the text is full. */
static int Put(char *pszOut, size_t nSize, size_t *pnUsed, char ch) {
  if (*pnUsed + 1 >= nSize) return 0;
  pszOut[(*pnUsed)++] = ch;
  pszOut[*pnUsed] = '\0';
  return 1;
}

/*
** Appends an argument so that the kit's splitter gives it back unchanged: one with a blank or a
** quote in it is quoted, backslashes before a quote doubled. 0 when the text is full.
*/
static int PutArgument(char *pszOut, size_t nSize, size_t *pnUsed, const char *pszArg) {
  if (pszArg[0] != '\0' && strpbrk(pszArg, " \t\"") == nullptr) {
    for (const char *p = pszArg; *p != '\0'; ++p)
      if (!Put(pszOut, nSize, pnUsed, *p)) return 0;
    return 1;
  }
  if (!Put(pszOut, nSize, pnUsed, '"')) return 0;
  for (const char *p = pszArg;; ++p) {
    int nBackslashes = 0;
    while (*p == '\\') {
      ++nBackslashes;
      ++p;
    }
    /* Before a quote (the argument's own or the closing one) each backslash is doubled. */
    int nTimes = (*p == '"' || *p == '\0') ? 2 * nBackslashes : nBackslashes;
    for (int i = 0; i < nTimes; ++i)
      if (!Put(pszOut, nSize, pnUsed, '\\')) return 0;
    if (*p == '\0') break;
    if (*p == '"' && !Put(pszOut, nSize, pnUsed, '\\')) return 0;
    if (!Put(pszOut, nSize, pnUsed, *p)) return 0;
  }
  return Put(pszOut, nSize, pnUsed, '"');
}

int main(int argc, char **argv) {
  static char szCmdLine[TESTDOOR_CMDLINE_SIZE];
  size_t nUsed = 0;
  int nInactivity = -1;
  const char *pszDirectory = nullptr;
  int bLog = 0;
  const char *pszSpawn = nullptr;
  int nSpawnMode = OD_SPAWN_WAIT;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-SPAWN") == 0 && i + 1 < argc) pszSpawn = argv[i + 1];
    if (strcmp(argv[i], "-SPAWNKEEP") == 0 && i + 1 < argc) {
      pszSpawn = argv[i + 1];
      nSpawnMode = OD_SPAWN_WAIT | OD_SPAWN_KEEP_LINE;
    }
    if (strcmp(argv[i], "-INACTIVITY") == 0 && i + 1 < argc) nInactivity = atoi(argv[i + 1]);
    if (strcmp(argv[i], "-CHDIR") == 0 && i + 1 < argc) pszDirectory = argv[i + 1];
    if (strcmp(argv[i], "-LOG") == 0) bLog = 1;
    if ((i > 1 && !Put(szCmdLine, sizeof szCmdLine, &nUsed, ' ')) ||
        !PutArgument(szCmdLine, sizeof szCmdLine, &nUsed, argv[i])) {
      fprintf(stderr, "testdoor: the command line is longer than %d characters\n", TESTDOOR_CMDLINE_SIZE - 1);
      return 2;
    }
  }
  strcpy(od_control.program_name, "HOLLOX test door");
  od_parse_cmd_line(szCmdLine);

  od_init();
  /* Session start sets the kit's own default; a test wants a short one. */
  if (nInactivity >= 0) od_control.inactivity_seconds = (int16_t)nInactivity;
  if (bLog) od_log_open();
  std::error_code error;
  if (pszDirectory != nullptr) std::filesystem::current_path(pszDirectory, error);

  char szGreeting[256];
  snprintf(szGreeting, sizeof szGreeting,
           "HOLLOX test door\r\nHello, %s. Node %u, %d minutes left.\r\n"
           "Keys you press are echoed; q quits.\r\n",
           od_control.user_name, (unsigned)od_control.node_number, (int)od_control.user_time_left);
  od_disp_str(szGreeting);

  for (;;) {
    char chKey = od_get_key(1);
    if (chKey == 'q' || chKey == 'Q') {
      od_disp_str("\r\nGoodbye.\r\n");
      od_exit(0, 0);
      return 0;
    }
    if (chKey == 's' && pszSpawn != nullptr) {
      const char *apszArgs[] = {pszSpawn, "child-was-here", nullptr};
      od_printf("\r\nspawned %d\r\n", od_spawnvpe(nSpawnMode, pszSpawn, apszArgs, nullptr));
      continue;
    }
    if (chKey != 0) od_putch(chKey);
  }
}
