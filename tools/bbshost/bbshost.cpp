/*
** bbshost.cpp - the host's portable part: its command line, the DOOR32.SYS text, the node table and
** the door's argument vector. Nothing here touches sockets or processes.
*/
#include "bbshost.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

// The text defaults and the drop file's name are spliced in from the header's macros, so they
// follow a change there. The numeric defaults and ranges are typed out and have to be kept in step
// by hand with HostOptionsDefaults and aHostOptionDefs.
static const char szUsage[] =
    "Usage: bbshost [options] [--] DOOR [ARGUMENT...]\n"
    "\n"
    "Listens on 127.0.0.1 and, for each caller, writes node<N>/" HOST_DROP_FILE_NAME
    " in the work directory and\n"
    "starts DOOR with the caller's socket inherited, as a BBS does. In DOOR's arguments (and --cwd)\n"
    "{node}, {socket}, {nodedir} and {dropfile} stand for the caller's node number, socket\n"
    "descriptor, node directory and drop file. DOOR is started directly, never through a shell.\n"
    "\n"
    "  --port N         TCP port (default 2323; 0 picks a free one)\n"
    "  --nodes N        callers served at once, 1 to 64 (default 4)\n"
    "  --once           serve one caller, then exit with the door's exit code\n"
    "  --close-only     let a caller go by closing the socket only, as many BBSes do (no shutdown):\n"
    "                   the line then stays up while anything else still holds it\n"
    "  --stdio          run DOOR with the caller on its standard input and output through a\n"
    "                   pseudo-terminal (cooked at start), as ENiGMA and Synchronet's Standard I/O\n"
    "                   do; the drop file names comm type 2 and handle -1, and the caller's hang-up\n"
    "                   closes the terminal and sends the door SIGHUP\n"
    "  --work-dir DIR   where the node directories are made (default " HOST_DEFAULT_WORK_DIR ")\n"
    "  --cwd DIR        the door's working directory (default: the host's)\n"
    "  --name TEXT      the caller's real name (default \"" HOST_DEFAULT_CALLER "\")\n"
    "  --alias TEXT     the caller's handle (default: the name)\n"
    "  --bbs-name TEXT  the BBS software named in the drop file (default \"" HOST_DEFAULT_BBS_NAME "\")\n"
    "  --time-left N    minutes the caller has left, 0 to 32767 (default 60)\n"
    "  --security N     the caller's security level, 0 to 65535 (default 10)\n"
    "  --user-number N  the caller's user record number, 0 to 65535 (default 1)\n"
    "  --baud N         the connection speed named in the drop file (default 38400)\n"
    "  --emulation N    0 plain, 1 ANSI, 2 AVATAR, 3 RIP (default 1)\n"
    "  --help           show this text\n";

const char *HostUsageText(void) { return szUsage; }

// The memset does part of the work: it turns the flags off, leaves the alias and the door's
// working directory empty (which the header defines as "use the name" and "use the host's"), and
// sets nDoorArgCount to 0, the index from which HostParseOptions appends. Only defaults that are
// not zero need a line of their own.
void HostOptionsDefaults(tHostOptions *pOptions) {
  memset(pOptions, 0, sizeof *pOptions);
  pOptions->nPort = HOST_DEFAULT_PORT;
  pOptions->nNodes = HOST_DEFAULT_NODES;
  snprintf(pOptions->szWorkDir, sizeof pOptions->szWorkDir, "%s", HOST_DEFAULT_WORK_DIR);
  snprintf(pOptions->szCallerName, sizeof pOptions->szCallerName, "%s", HOST_DEFAULT_CALLER);
  snprintf(pOptions->szBBSName, sizeof pOptions->szBBSName, "%s", HOST_DEFAULT_BBS_NAME);
  pOptions->nBaud = 38400;
  pOptions->nUserNumber = 1;
  pOptions->nSecurity = 10;
  pOptions->nTimeLeft = 60;
  pOptions->nEmulation = 1;
}

/* ---- command line ---- */

/* Decimal digits only, no sign, at most nMax. Returns 1 with the value in *pnValue. */
static int HostReadNumber(const char *pszText, uint64_t nMax, uint64_t *pnValue) {
  uint64_t nValue = 0;
  // An empty text would otherwise pass the loop untouched and be read as 0, so "--port=" would
  // quietly mean port 0.
  if (*pszText == '\0') return 0;
  for (const char *p = pszText; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    nValue = nValue * 10 + (uint64_t)(*p - '0');
    // Testing after each digit stops a long number before it can wrap: nValue is at most nMax when
    // the next digit comes in, and ten times the largest nMax in the table still fits 64 bits.
    // With nMax 65535, "65536" goes from 6553 to 65536 and is refused there. Leading zeros are
    // accepted.
    if (nValue > nMax) return 0;
  }
  *pnValue = nValue;
  return 1;
}

/*
** A drop-file text value: it becomes one line of DOOR32.SYS, so a line end (or any other control
** character) in it would shift every line after it.
*/
static int HostTextIsClean(const char *pszText) {
  size_t nLength = strlen(pszText);
  if (nLength == 0 || nLength > HOST_TEXT_MAX) return 0;
  // The cast matters where char is signed: bytes from 0x80 up would be negative, compare below
  // 0x20 and be refused, so accented or CP437 names would not pass.
  for (const char *p = pszText; *p != '\0'; ++p)
    if ((unsigned char)*p < 0x20 || (unsigned char)*p == 0x7F) return 0;
  return 1;
}

// The kind decides both whether an option takes a value and how HostCheckValue tests it. A flag
// takes none; text ends up as a line of the drop file, so it has stricter rules than a path.
enum tHostValueKind { kHostFlag, kHostNumber, kHostText, kHostPath };

struct tHostOptionDef {
  const char *pszName;
  tHostValueKind eKind;
  uint64_t nMin, nMax; /* numbers only */
};

/* Every option with the kind and range of its value. */
static const tHostOptionDef aHostOptionDefs[] = {
    {"port", kHostNumber, 0, 65535},       {"nodes", kHostNumber, 1, HOST_NODE_MAX},
    {"once", kHostFlag, 0, 0},             {"close-only", kHostFlag, 0, 0},
    {"stdio", kHostFlag, 0, 0},
    {"work-dir", kHostPath, 0, 0},
    {"cwd", kHostPath, 0, 0},              {"name", kHostText, 0, 0},
    {"alias", kHostText, 0, 0},            {"bbs-name", kHostText, 0, 0},
    {"time-left", kHostNumber, 0, 32767},  {"security", kHostNumber, 0, 65535},
    {"user-number", kHostNumber, 0, 65535}, {"baud", kHostNumber, 1, 4294967295u},
    {"emulation", kHostNumber, 0, 3},      {"help", kHostFlag, 0, 0},
};

/* The option named name (without its dashes), or null. */
static const tHostOptionDef *HostFindOption(std::string_view name) {
  // Only the full name matches, so a shortened or differently cased option such as "--node" is
  // unknown.
  for (const tHostOptionDef &def : aHostOptionDefs)
    if (name == def.pszName) return &def;
  return nullptr;
}

/* Stores one option's checked value. */
static void HostStoreOption(tHostOptions *pOptions, std::string_view name, uint64_t nNumber,
                            const char *pszText) {
  // Values arrive here already checked, so the narrowing casts lose nothing: the table's ranges
  // fit the fields, such as 0 to 32767 for the int16_t minutes. An option added to the table needs
  // a branch here as well, or it would be accepted and then ignored. "help" has no branch because
  // HostParseOne returns before storing it.
  if (name == "port") pOptions->nPort = (uint16_t)nNumber;
  else if (name == "nodes") pOptions->nNodes = (int)nNumber;
  else if (name == "once") pOptions->bOnce = 1;
  else if (name == "close-only") pOptions->bCloseOnly = 1;
  else if (name == "stdio") pOptions->bStdio = 1;
  else if (name == "work-dir") snprintf(pOptions->szWorkDir, sizeof pOptions->szWorkDir, "%s", pszText);
  else if (name == "cwd") snprintf(pOptions->szDoorCwd, sizeof pOptions->szDoorCwd, "%s", pszText);
  else if (name == "name") snprintf(pOptions->szCallerName, sizeof pOptions->szCallerName, "%s", pszText);
  else if (name == "alias") snprintf(pOptions->szCallerAlias, sizeof pOptions->szCallerAlias, "%s", pszText);
  else if (name == "bbs-name") snprintf(pOptions->szBBSName, sizeof pOptions->szBBSName, "%s", pszText);
  else if (name == "time-left") pOptions->nTimeLeft = (int16_t)nNumber;
  else if (name == "security") pOptions->nSecurity = (uint16_t)nNumber;
  else if (name == "user-number") pOptions->nUserNumber = (uint16_t)nNumber;
  else if (name == "baud") pOptions->nBaud = (uint32_t)nNumber;
  else if (name == "emulation") pOptions->nEmulation = (int)nNumber;
}

/* Checks one option's value against its kind. Returns 1, or 0 with a message. */
static int HostCheckValue(const tHostOptionDef *pDef, const char *pszValue, uint64_t *pnNumber,
                          char *pszError, size_t nErrorSize) {
  switch (pDef->eKind) {
  case kHostNumber:
    // HostReadNumber enforces the upper limit and this line the lower one: "--nodes 0" reads as a
    // number but fails against nMin 1. *pnNumber may therefore be set even when the value is
    // refused.
    if (HostReadNumber(pszValue, pDef->nMax, pnNumber) && *pnNumber >= pDef->nMin) return 1;
    snprintf(pszError, nErrorSize, "--%s needs a whole number from %llu to %llu, not \"%s\"",
             pDef->pszName, (unsigned long long)pDef->nMin, (unsigned long long)pDef->nMax, pszValue);
    return 0;
  case kHostText:
    if (HostTextIsClean(pszValue)) return 1;
    snprintf(pszError, nErrorSize, "--%s needs 1 to %d characters and no control characters",
             pDef->pszName, HOST_TEXT_MAX);
    return 0;
  case kHostPath:
    // The length must stay below HOST_PATH_MAX to leave room for the terminating zero, so the
    // snprintf in HostStoreOption never cuts a path short.
    if (pszValue[0] != '\0' && strlen(pszValue) < HOST_PATH_MAX) return 1;
    snprintf(pszError, nErrorSize, "--%s needs a path of 1 to %d characters", pDef->pszName,
             HOST_PATH_MAX - 1);
    return 0;
  case kHostFlag: break;
  }
  return 1;
}

/*
** Reads the option at argv[*pnIndex] ("--name value" or "--name=value") and moves *pnIndex past it.
** Returns kHostParseOk, kHostParseHelp or kHostParseError.
*/
static int HostParseOne(int argc, const char *const *argv, int *pnIndex, tHostOptions *pOptions,
                        char *pszError, size_t nErrorSize) {
  // Skipping two characters relies on HostParseOptions having seen that the argument starts with
  // "--".
  std::string_view arg = argv[*pnIndex] + 2;
  const char *pszValue = nullptr;
  // The split is at the first '=', so a value may hold more of them: "--name=a=b" gives the name
  // "a=b".
  size_t nEquals = arg.find('=');
  if (nEquals != std::string_view::npos) {
    // The value points into argv rather than being a substring, because the checks need
    // zero-terminated text. After "--name=" it is an empty string, not null, so it is refused as
    // an empty value and the next argument is not taken in its place.
    pszValue = argv[*pnIndex] + 2 + nEquals + 1;
    arg = arg.substr(0, nEquals);
  }
  const tHostOptionDef *pDef = HostFindOption(arg);
  if (pDef == nullptr) {
    snprintf(pszError, nErrorSize, "unknown option \"%s\" (see --help)", argv[*pnIndex]);
    return kHostParseError;
  }
  // The index moves past the option before its value is looked for, so it already stands on the
  // next argument when the "--name value" form reads it below.
  ++*pnIndex;
  if (pDef->eKind == kHostFlag) {
    if (pszValue != nullptr) {
      snprintf(pszError, nErrorSize, "--%s takes no value", pDef->pszName);
      return kHostParseError;
    }
    if (arg == "help") return kHostParseHelp;
    HostStoreOption(pOptions, arg, 0, nullptr);
    return kHostParseOk;
  }
  if (pszValue == nullptr) {
    if (*pnIndex >= argc) {
      snprintf(pszError, nErrorSize, "--%s needs a value", pDef->pszName);
      return kHostParseError;
    }
    // The next argument is taken whatever it looks like: in "--name --once" the caller's name
    // becomes "--once" and the flag is not set.
    pszValue = argv[(*pnIndex)++];
  }
  uint64_t nNumber = 0;
  if (!HostCheckValue(pDef, pszValue, &nNumber, pszError, nErrorSize)) return kHostParseError;
  HostStoreOption(pOptions, arg, nNumber, pszValue);
  return kHostParseOk;
}

// Parsing starts from the defaults each time, so nothing set earlier in *pOptions survives. After
// an error or a help request the options read so far stay stored, but no door arguments have been
// added.
int HostParseOptions(int argc, const char *const *argv, tHostOptions *pOptions, char *pszError,
                     size_t nErrorSize) {
  HostOptionsDefaults(pOptions);
  pszError[0] = '\0';
  int i = 1;
  // The first argument without a leading '-' is the door, and everything after it belongs to the
  // door even if it looks like an option. In "bbshost --nodes 2 door -L", HostParseOne moves i
  // from 1 to 3, and "door" and "-L" are kept for the door.
  while (i < argc && argv[i][0] == '-') {
    if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (strcmp(argv[i], "-h") == 0) return kHostParseHelp;
    if (argv[i][1] != '-') {
      snprintf(pszError, nErrorSize, "unknown option \"%s\" (see --help)", argv[i]);
      return kHostParseError;
    }
    int nResult = HostParseOne(argc, argv, &i, pOptions, pszError, nErrorSize);
    // Help ends the parse at once, so mistakes further along the line are not reported.
    if (nResult != kHostParseOk) return nResult;
  }
  if (i >= argc || argv[i][0] == '\0') {
    snprintf(pszError, nErrorSize, "no door program given (see --help)");
    return kHostParseError;
  }
  // The count includes the door program, which is why the message names one less than
  // HOST_ARG_MAX.
  if (argc - i > HOST_ARG_MAX) {
    snprintf(pszError, nErrorSize, "the door takes at most %d arguments", HOST_ARG_MAX - 1);
    return kHostParseError;
  }
  // Only pointers are stored, so argv has to outlive the options.
  for (; i < argc; ++i) pOptions->apszDoorArgs[pOptions->nDoorArgCount++] = argv[i];
  return kHostParseOk;
}

/* ---- DOOR32.SYS ---- */

size_t HostDoor32Text(const tHostOptions *pOptions, int nNode, int hSocket, char *pszOut,
                      size_t nSize) {
  const char *pszAlias = pOptions->szCallerAlias[0] ? pOptions->szCallerAlias : pOptions->szCallerName;
  /* Comm type 2: a telnet socket, named by its descriptor on the next line. A standard
  ** input/output door gets no socket: -1, as ENiGMA writes it. */
  int nLength = snprintf(pszOut, nSize,
                         "2\r\n%d\r\n%lu\r\n%s\r\n%u\r\n%s\r\n%s\r\n%u\r\n%d\r\n%d\r\n%d\r\n",
                         pOptions->bStdio ? -1 : hSocket, (unsigned long)pOptions->nBaud, pOptions->szBBSName,
                         (unsigned)pOptions->nUserNumber, pOptions->szCallerName, pszAlias,
                         (unsigned)pOptions->nSecurity, (int)pOptions->nTimeLeft,
                         pOptions->nEmulation, nNode);
  // snprintf returns the length the whole text would have had, so a result of nSize or more means
  // it was cut. The buffer is then emptied so that a partial drop file is not mistaken for a
  // complete one.
  if (nLength < 0 || (size_t)nLength >= nSize) {
    if (nSize > 0) pszOut[0] = '\0';
    return 0;
  }
  return (size_t)nLength;
}

/* ---- nodes ---- */

void HostNodesInit(tHostNodes *pNodes, int nCount) {
  memset(pNodes, 0, sizeof *pNodes);
  if (nCount < 1) nCount = 1;
  if (nCount > HOST_NODE_MAX) nCount = HOST_NODE_MAX;
  pNodes->nCount = nCount;
  // Zero is a valid descriptor, so the memset alone would leave unused nodes naming descriptor 0;
  // -1 stands for no socket.
  for (int i = 0; i < HOST_NODE_MAX; ++i) pNodes->aNodes[i].hSocket = -1;
}

int HostNodeAcquire(tHostNodes *pNodes) {
  // The search starts from the bottom each time, so a freed node is reused before higher ones:
  // with nodes 1 and 3 busy, the next caller gets 2.
  for (int i = 0; i < pNodes->nCount; ++i) {
    if (!pNodes->aNodes[i].bBusy) {
      pNodes->aNodes[i].bBusy = 1;
      // The process stays 0 until the door's process is recorded, and HostNodeOfProcess refuses 0,
      // so a node in between cannot be matched.
      pNodes->aNodes[i].nProcess = 0;
      pNodes->aNodes[i].hSocket = -1;
      return i + 1;
    }
  }
  return 0;
}

// This only clears the table entry; it neither closes the socket nor ends the process, and the
// descriptor's number is lost from the table afterwards.
void HostNodeRelease(tHostNodes *pNodes, int nNode) {
  if (nNode < 1 || nNode > pNodes->nCount) return;
  tHostNode *pNode = &pNodes->aNodes[nNode - 1];
  pNode->bBusy = 0;
  pNode->nProcess = 0;
  pNode->hSocket = -1;
}

int HostNodeOfProcess(const tHostNodes *pNodes, int64_t nProcess) {
  // Zero and negative values are no door's process; without this test, 0 would match a busy node
  // whose door has not been recorded yet.
  if (nProcess <= 0) return 0;
  for (int i = 0; i < pNodes->nCount; ++i)
    if (pNodes->aNodes[i].bBusy && pNodes->aNodes[i].nProcess == nProcess) return i + 1;
  return 0;
}

int HostNodesBusy(const tHostNodes *pNodes) {
  int nBusy = 0;
  for (int i = 0; i < pNodes->nCount; ++i) nBusy += pNodes->aNodes[i].bBusy ? 1 : 0;
  return nBusy;
}

/* ---- the door's command ---- */

/* Appends text to pszOut (nUsed bytes used of nSize). Returns 0 when it does not fit. */
static int HostAppend(char *pszOut, size_t nSize, size_t *pnUsed, std::string_view text) {
  // The extra 1 keeps room for the terminating zero, so a buffer of 8 takes at most 7 bytes. When
  // the text does not fit, nothing is written and the earlier contents stay terminated.
  if (*pnUsed + text.size() + 1 > nSize) return 0;
  memcpy(pszOut + *pnUsed, text.data(), text.size());
  *pnUsed += text.size();
  pszOut[*pnUsed] = '\0';
  return 1;
}

// Scans the template once from left to right. Replacement text goes straight to the output and is
// not scanned again, so a directory name that happens to contain "{node}" is left alone. On
// failure pszOut holds the part that fitted.
int HostExpandPlaceholders(const char *pszTemplate, const tHostPlaceholders *pValues, char *pszOut,
                           size_t nSize) {
  if (nSize == 0) return 0;
  char szNode[16], szSocket[16];
  snprintf(szNode, sizeof szNode, "%d", pValues->nNode);
  snprintf(szSocket, sizeof szSocket, "%d", pValues->hSocket);
  const struct {
    std::string_view name;
    const char *pszValue;
  } aNames[] = {{"{node}", szNode},
                {"{socket}", szSocket},
                {"{nodedir}", pValues->pszNodeDir},
                {"{dropfile}", pValues->pszDropFile}};

  size_t nUsed = 0;
  pszOut[0] = '\0';
  std::string_view rest = pszTemplate;
  while (!rest.empty()) {
    int bReplaced = 0;
    for (const auto &name : aNames) {
      // substr stops at the end of the text, so a cut-off "{nod" just fails to match. The closing
      // brace is part of each name, so "{node}" cannot match the start of "{nodedir}" and the
      // table's order does not matter.
      if (rest.substr(0, name.name.size()) == name.name) {
        if (!HostAppend(pszOut, nSize, &nUsed, name.pszValue ? name.pszValue : "")) return 0;
        rest.remove_prefix(name.name.size());
        bReplaced = 1;
        break;
      }
    }
    if (bReplaced) continue;
    // One byte is copied at a time, so a brace that starts no placeholder goes through as text.
    // For node 3, "-N{node}" copies "-N" and then appends "3".
    if (!HostAppend(pszOut, nSize, &nUsed, rest.substr(0, 1))) return 0;
    rest.remove_prefix(1);
  }
  return 1;
}

// On failure the command may be partly filled and its argument vector unterminated, so it must not
// be used.
int HostBuildDoorCommand(const tHostOptions *pOptions, const tHostPlaceholders *pValues,
                         tHostDoorCommand *pCommand) {
  int nCount = pOptions->nDoorArgCount;
  if (nCount < 1 || nCount > HOST_ARG_MAX) return 0;
  for (int i = 0; i < nCount; ++i) {
    if (!HostExpandPlaceholders(pOptions->apszDoorArgs[i], pValues, pCommand->aszArgs[i],
                                sizeof pCommand->aszArgs[i]))
      return 0;
    // The vector points into aszArgs of the same struct, so a plain copy of the struct would still
    // point at the original's texts.
    pCommand->apszArgv[i] = pCommand->aszArgs[i];
  }
  pCommand->apszArgv[nCount] = nullptr;
  return HostExpandPlaceholders(pOptions->szDoorCwd, pValues, pCommand->szCwd, sizeof pCommand->szCwd);
}

// The drop-file path is built from the finished node directory, so the two buffers must be
// separate, each of nSize bytes. With the default work directory, node 3 gives
// "bbshost-nodes/node3" and "bbshost-nodes/node3/DOOR32.SYS".
int HostNodePaths(const tHostOptions *pOptions, int nNode, char *pszNodeDir, char *pszDropFile,
                  size_t nSize) {
  int nDir = snprintf(pszNodeDir, nSize, "%s/node%d", pOptions->szWorkDir, nNode);
  if (nDir < 0 || (size_t)nDir >= nSize) return 0;
  int nFile = snprintf(pszDropFile, nSize, "%s/%s", pszNodeDir, HOST_DROP_FILE_NAME);
  return nFile >= 0 && (size_t)nFile < nSize;
}

int HostWriteDropFile(const char *pszNodeDir, const char *pszDropFile, const char *pchText,
                      size_t nLength, char *pszError, size_t nErrorSize) {
  std::error_code error;
  std::filesystem::create_directories(pszNodeDir, error);
  // A directory that already exists sets no error, so a node's later callers reuse it.
  if (error) {
    snprintf(pszError, nErrorSize, "cannot make %s: %s", pszNodeDir, error.message().c_str());
    return 0;
  }
  /* Binary, so the CR LF line ends are written as they are. */
  FILE *pFile = fopen(pszDropFile, "wb");
  if (pFile == nullptr) {
    snprintf(pszError, nErrorSize, "cannot write %s", pszDropFile);
    return 0;
  }
  int bOk = fwrite(pchText, 1, nLength, pFile) == nLength;
  // fclose stands first so that it runs even after a short write; buffered bytes may only reach
  // the disk here, so its failure counts as a failed write too.
  bOk = fclose(pFile) == 0 && bOk;
  if (!bOk) snprintf(pszError, nErrorSize, "cannot write %s", pszDropFile);
  return bOk;
}
