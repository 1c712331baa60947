/*
** ODCmdLn.cpp - the door command line: splitting a command-line text into arguments and reading the
** BBS's options into the control block before the session starts.
*/
#include "ODCmdLn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ODFormat.h"
#include "ODInEx.h"
#include "ODPlat.h"
#include "ODSafe.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

int bODCmdLnSpeedGiven = 0;
int bODCmdLnPortGiven = 0;
int16_t nODCmdLnForcedPort = 0;
int bODCmdLnHandleGiven = 0;
uint32_t nODCmdLnHandle = 0;
int bODCmdLnHandleIsSocket = 0;
int bODCmdLnStdio = 0;

/* -C names a configuration file; the control block only points at the name, so it lives here. */
static char szODConfigFileName[80];

/* The help text is the kit's own wording, kept exactly as BBS SysOps have always seen it. */
static const char szODHelpText[] =
    "(Note that some options can be overriden by configuration or drop files.)\n\n"
    "-C x or -CONFIG x\t- Specfies configuration filename.\n"
    "-L or -LOCAL\t- Causes door to operate in local mode, without requiring a drop file.\n"
    "-D or -DROPFILE x\t- Door information file directory and/or filename.\n"
    "-N x or -NODE x\t- Sets the node number to use.\n"
    "-B x or -BPS x\t- Sets the serial port <---> modem bps (baud) rate to use.\n"
    "-P x or -PORT x\t- Sets serial port to use. For COM1: use -P 0 or -P COM1, for COM2: use -P 1 or "
    "-P COM2, etc.\n"
    "-HANDLE x\t- Provides an already open serial port handle.\n"
    "-SOCKET x\t- Provides an already open TCP/IP socket descriptor.\n"
    "-SILENT\t\t- Operate in silent mode, with no local display.\n"
    "-MAXTIME x\t- Sets the maximum number of minutes that user will be permitted to access the door.\n"
    "-G or -GRAPHICS\t- Unless followed by 0 or N, turns on ANSI display mode.\n"
    "-BBSNAME x\t- Name of BBS.\n"
    "-USERNAME x\t- Name of user who is currently online.\n"
    "-TIMELEFT x\t- User's time remaining online.\n"
    "-SECURITY x\t- User's security level.\n"
    "-LOCATION x\t- Location from which user is calling.\n"
    "-?, -H or -HELP\t- Displays command-line help and exits.";

/* ---- Splitting ---------------------------------------------------------------------------- */

template <typename tChar>
static int ODCmdLnIsBlank(tChar ch) {
  return ch == (tChar)' ' || ch == (tChar)'\t';
}

/* Appends one unit to the output; 0 when the output is full. */
template <typename tChar>
static int ODCmdLnPut(tChar *pOut, size_t nOutSize, size_t *pnUsed, tChar ch) {
  if (*pnUsed >= nOutSize) return 0;
  pOut[(*pnUsed)++] = ch;
  return 1;
}

/*
** Reads the element that starts at pText[*pnPos] into the output, zero-terminated, and moves
** *pnPos past it. Returns 0 when the output is full.
*/
template <typename tChar>
static int ODCmdLnSplitElement(const tChar *pText, size_t *pnPos, tChar *pOut, size_t nOutSize,
                               size_t *pnUsed) {
  const tChar chQuote = (tChar)'"';
  const tChar chBackslash = (tChar)'\\';
  size_t i = *pnPos;
  int bQuoted = 0;
  while (pText[i] != 0 && (bQuoted || !ODCmdLnIsBlank(pText[i]))) {
    if (pText[i] == chBackslash) {
      /* Backslashes only escape when a quote follows them: 2n give n, 2n+1 give n and a quote. */
      size_t nSlashes = 0;
      while (pText[i + nSlashes] == chBackslash) ++nSlashes;
      int bBeforeQuote = pText[i + nSlashes] == chQuote;
      size_t nKeep = bBeforeQuote ? nSlashes / 2 : nSlashes;
      for (size_t k = 0; k < nKeep; ++k)
        if (!ODCmdLnPut(pOut, nOutSize, pnUsed, chBackslash)) return 0;
      i += nSlashes;
      if (bBeforeQuote && nSlashes % 2 == 1) {
        if (!ODCmdLnPut(pOut, nOutSize, pnUsed, chQuote)) return 0;
        ++i;
      }
      continue;
    }
    if (pText[i] == chQuote) {
      if (!bQuoted) {
        bQuoted = 1;
        ++i;
      } else if (pText[i + 1] == chQuote) {
        /* A doubled quote inside quotes is one literal quote, and the quoted part ends. */
        if (!ODCmdLnPut(pOut, nOutSize, pnUsed, chQuote)) return 0;
        bQuoted = 0;
        i += 2;
      } else {
        bQuoted = 0;
        ++i;
      }
      continue;
    }
    if (!ODCmdLnPut(pOut, nOutSize, pnUsed, pText[i])) return 0;
    ++i;
  }
  *pnPos = i;
  return ODCmdLnPut(pOut, nOutSize, pnUsed, (tChar)0);
}

/* The built-in splitter for either character width; see ODCmdLn.h. */
template <typename tChar>
static int ODCmdLnSplitText(const tChar *pText, tChar *pOut, size_t nOutSize, int nMaxElements,
                            int *pnCount) {
  *pnCount = 0;
  if (pText == nullptr || pOut == nullptr) return 0;
  size_t nPos = 0;
  size_t nUsed = 0;
  int nCount = 0;
  if (nMaxElements > 0 && ODCmdLnIsBlank(pText[0])) {
    /* A blank where the program name belongs leaves the program name empty. */
    if (!ODCmdLnPut(pOut, nOutSize, &nUsed, (tChar)0)) return 0;
    nCount = 1;
  }
  while (nCount < nMaxElements) {
    while (ODCmdLnIsBlank(pText[nPos])) ++nPos;
    if (pText[nPos] == 0) break;
    if (!ODCmdLnSplitElement(pText, &nPos, pOut, nOutSize, &nUsed)) return 0;
    ++nCount;
  }
  *pnCount = nCount;
  return 1;
}

int ODCmdLnSplitBuiltIn(const char *pszText, char *pOut, size_t nOutSize, int nMaxElements,
                        int *pnCount) {
  return ODCmdLnSplitText(pszText, pOut, nOutSize, nMaxElements, pnCount);
}

int ODCmdLnSplitBuiltIn(const wchar_t *pszText, wchar_t *pOut, size_t nOutSize, int nMaxElements,
                        int *pnCount) {
  return ODCmdLnSplitText(pszText, pOut, nOutSize, nMaxElements, pnCount);
}

/* Records a failed split: error 1, count 0, the vector and its texts freed. Returns null. */
static char **ODCmdLnSplitFailed(char **papszArgs, int *pnArgCount) {
  if (papszArgs != nullptr) {
    free(papszArgs[0]);
    free(papszArgs);
  }
  od_control.error_code = ERR_MEMORY;
  *pnArgCount = 0;
  return nullptr;
}

/* The size of the first nCount elements of a split block, terminators included. */
static size_t ODCmdLnBlockSize(const char *pchText, int nCount) {
  size_t nSize = 0;
  for (int i = 0; i < nCount; ++i) nSize += strlen(pchText + nSize) + 1;
  return nSize;
}

/*
** Splits the arguments of pszCmdLine. A dummy program name goes in front, so that the text is split
** as arguments throughout, and is dropped again; the count then still counts it, as element 0 of the
** vector will. Returns 1 with the arguments' one block (null when there are none), or 0.
*/
static int ODCmdLnSplitArguments(const char *pszCmdLine, tODCmdLnSplit *pSplit) {
  size_t nSize = 0;
  if (!ODSafeAddSize(strlen(pszCmdLine), 3, &nSize)) return 0;
  char *pszWithName = (char *)malloc(nSize);
  if (pszWithName == nullptr) return 0;
  memcpy(pszWithName, "x ", 2);
  memcpy(pszWithName + 2, pszCmdLine, nSize - 2);
  tODCmdLnSplit split = {nullptr, 0};
  int bSplit = ODCmdLnPlatSplit(pszWithName, &split);
  free(pszWithName);
  if (!bSplit) return 0;

  if (split.nCount <= 1) {
    free(split.pchText);
    *pSplit = {nullptr, 1};
    return 1;
  }
  size_t nFirst = strlen(split.pchText) + 1;
  size_t nTotal = ODCmdLnBlockSize(split.pchText, split.nCount);
  memmove(split.pchText, split.pchText + nFirst, nTotal - nFirst);
  *pSplit = split;
  return 1;
}

/*
** Splits a command-line text into a new argument vector: element 0 is the program's own name, the
** arguments follow, a null closes it. Null when refused (error 3 for a null text or count place)
** or when memory or a conversion failed (error 1); the count is then 0. The vector is as long as
** the arguments need.
*/
char **od_split_cmd_line(const char *pszCmdLine, int *pnArgCount) {
  if (!ODSyncPublicCallAllowed()) {
    if (pnArgCount != nullptr) *pnArgCount = 0;
    return nullptr;
  }
  if (pszCmdLine == nullptr || pnArgCount == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    if (pnArgCount != nullptr) *pnArgCount = 0;
    return nullptr;
  }
  *pnArgCount = 0;
  tODCmdLnSplit split = {nullptr, 0};
  if (!ODCmdLnSplitArguments(pszCmdLine, &split)) return ODCmdLnSplitFailed(nullptr, pnArgCount);
  char **papszArgs = (char **)calloc((size_t)split.nCount + 1, sizeof(char *));
  if (papszArgs != nullptr) papszArgs[0] = ODCmdLnPlatProgramName();
  if (papszArgs == nullptr || papszArgs[0] == nullptr) {
    free(split.pchText);
    return ODCmdLnSplitFailed(papszArgs, pnArgCount);
  }
  size_t nOffset = 0;
  for (int i = 1; i < split.nCount; ++i) {
    papszArgs[i] = split.pchText + nOffset;
    nOffset += strlen(papszArgs[i]) + 1;
  }
  *pnArgCount = split.nCount;
  return papszArgs;
}

/* Frees a vector made by od_split_cmd_line: the program name, the argument block, the vector. */
void od_free_split_cmd_line(char **papszArgs) {
  if (papszArgs == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  free(papszArgs[0]);
  if (papszArgs[0] != nullptr) free(papszArgs[1]);
  free(papszArgs);
}

/* ---- Values ------------------------------------------------------------------------------- */

/* Values are held within 32 bits' reach, so an absurdly long number cannot overflow. */
static constexpr int64_t nODCmdLnValueLimit = 0xFFFFFFFFLL;

static int ODCmdLnIsSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

static int ODCmdLnHexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

/*
** Reads a number the lenient way: leading spaces, an optional sign, then the leading digits in the
** given base (16 also takes a "0x"); anything after them is ignored and no digits read as 0. The
** fields take the result modulo their width.
*/
static int64_t ODCmdLnReadNumber(const char *pszValue, int nBase) {
  while (ODCmdLnIsSpace(*pszValue)) ++pszValue;
  int bNegative = *pszValue == '-';
  if (*pszValue == '-' || *pszValue == '+') ++pszValue;
  if (nBase == 16 && pszValue[0] == '0' && (pszValue[1] == 'x' || pszValue[1] == 'X') &&
      ODCmdLnHexDigit(pszValue[2]) >= 0)
    pszValue += 2;
  int64_t nValue = 0;
  for (;; ++pszValue) {
    int nDigit = ODCmdLnHexDigit(*pszValue);
    if (nDigit < 0 || nDigit >= nBase) break;
    nValue = nValue * nBase + nDigit;
    if (nValue > nODCmdLnValueLimit) nValue = nODCmdLnValueLimit;
  }
  return bNegative ? -nValue : nValue;
}

static int64_t ODCmdLnReadDecimal(const char *pszValue) { return ODCmdLnReadNumber(pszValue, 10); }

/*
** Reads a -HANDLE or -SOCKET value strictly: an optional "+", then decimal digits and nothing else,
** at most 4294967295. Returns 1 with the value, or 0.
*/
static int ODCmdLnReadHandle(const char *pszValue, uint32_t *pnHandle) {
  if (*pszValue == '+') ++pszValue;
  if (*pszValue == '\0') return 0;
  uint64_t nValue = 0;
  for (; *pszValue != '\0'; ++pszValue) {
    if (*pszValue < '0' || *pszValue > '9') return 0;
    nValue = nValue * 10 + (uint64_t)(*pszValue - '0');
    if (nValue > 0xFFFFFFFFULL) return 0;
  }
  *pnHandle = (uint32_t)nValue;
  return 1;
}

/* True when pszText begins with pszPrefix, ignoring ASCII case. */
static int ODCmdLnHasPrefixNoCase(const char *pszText, const char *pszPrefix) {
  for (; *pszPrefix != '\0'; ++pszText, ++pszPrefix)
    if (ODToUpper((unsigned char)*pszText) != ODToUpper((unsigned char)*pszPrefix)) return 0;
  return 1;
}

/* ---- Options ------------------------------------------------------------------------------ */

enum tODCmdLnOption {
  kOptConfig, kOptLocal, kOptBps, kOptPort, kOptNode, kOptHelp, kOptPersonality, kOptMaxTime,
  kOptAddress, kOptIrq, kOptNoFossil, kOptNoFifo, kOptDropFile, kOptUserName, kOptTimeLeft,
  kOptSecurity, kOptLocation, kOptGraphics, kOptBbsName, kOptHandle, kOptSocket, kOptSilent,
  kOptCp437Utf8, kOptStdio
};

/* What follows an option word. */
enum tODCmdLnValueKind {
  kValueNone,     /* nothing */
  kValueOne,      /* exactly the next argument */
  kValueWords,    /* every argument up to the next option, joined */
  kValueOptional  /* -G: the next argument when it switches ANSI off */
};

struct tODCmdLnOptionName {
  const char *pszName;
  tODCmdLnOption eOption;
  tODCmdLnValueKind eValue;
};

static constexpr tODCmdLnOptionName aODCmdLnOptions[] = {
    {"C", kOptConfig, kValueOne},          {"CONFIG", kOptConfig, kValueOne},
    {"CONFIGFILE", kOptConfig, kValueOne}, {"CFGFILE", kOptConfig, kValueOne},
    {"CFG", kOptConfig, kValueOne},        {"L", kOptLocal, kValueNone},
    {"LOCAL", kOptLocal, kValueNone},      {"B", kOptBps, kValueOne},
    {"BPS", kOptBps, kValueOne},           {"BAUD", kOptBps, kValueOne},
    {"P", kOptPort, kValueOne},            {"PORT", kOptPort, kValueOne},
    {"N", kOptNode, kValueOne},            {"NODE", kOptNode, kValueOne},
    {"?", kOptHelp, kValueNone},           {"H", kOptHelp, kValueNone},
    {"HELP", kOptHelp, kValueNone},        {"PERSONALITY", kOptPersonality, kValueOne},
    {"MAXTIME", kOptMaxTime, kValueOne},   {"ADDRESS", kOptAddress, kValueOne},
    {"IRQ", kOptIrq, kValueOne},           {"NOFOSSIL", kOptNoFossil, kValueNone},
    {"NOFIFO", kOptNoFifo, kValueNone},    {"D", kOptDropFile, kValueOne},
    {"DROPFILE", kOptDropFile, kValueOne}, {"USERNAME", kOptUserName, kValueWords},
    {"TIMELEFT", kOptTimeLeft, kValueOne}, {"SECURITY", kOptSecurity, kValueOne},
    {"LOCATION", kOptLocation, kValueWords}, {"G", kOptGraphics, kValueOptional},
    {"GRAPHICS", kOptGraphics, kValueOptional}, {"BBSNAME", kOptBbsName, kValueWords},
    {"HANDLE", kOptHandle, kValueOne},     {"SOCKET", kOptSocket, kValueOne},
    {"SILENT", kOptSilent, kValueNone},    {"CP437UTF8", kOptCp437Utf8, kValueNone},
    {"STDIO", kOptStdio, kValueNone},
};

static int ODCmdLnIsOption(const char *pszArg) { return pszArg[0] == '-' || pszArg[0] == '/'; }

/* The table entry of an option argument ("-" or "/" and the word), or null when unknown. */
static const tODCmdLnOptionName *ODCmdLnFindOption(const char *pszArg) {
  for (const tODCmdLnOptionName &entry : aODCmdLnOptions)
    if (ODStringCompareNoCase(pszArg + 1, entry.pszName) == 0) return &entry;
  return nullptr;
}

/* Ends the process because an option's value is missing; names the option as written. */
[[noreturn]] static void ODCmdLnMissingParameter(const char *pszOption) {
  printf("Missing parameter for option: %s\r\n", pszOption);
  fflush(stdout);
  ODPlatExitProcess(1);
}

/* Shows the help (or runs the application's help hook) and ends the process. */
[[noreturn]] static void ODCmdLnShowHelp(void) {
  if (od_control.cmd_line_help_hook != nullptr) {
    od_control.cmd_line_help_hook();
    ODPlatExitProcess(0);
  }
  char szTitle[sizeof od_control.program_name + 24];
  ODFormatBounded(szTitle, sizeof szTitle, "%s Command Line Options",
                  od_control.program_name[0] ? od_control.program_name : "DoorKit");
  ODCmdLnPlatShowHelp(szTitle, szODHelpText);
  ODPlatExitProcess(1);
}

/* Carries out an option that takes no value. */
static void ODCmdLnApplyFlag(tODCmdLnOption eOption) {
  switch (eOption) {
    case kOptLocal: od_control.force_local = 1; break;
    case kOptHelp: ODCmdLnShowHelp();
    case kOptNoFossil: od_control.com_no_fossil = 1; break;
    case kOptNoFifo: od_control.com_no_fifo = 1; break;
    case kOptSilent: od_control.silent = 1; break;
    case kOptCp437Utf8: od_control.cp437_to_utf8 = 1; break;
    case kOptStdio: bODCmdLnStdio = 1; break;
    default: break;
  }
}

/* -P: a number, or "COM" and the port's 1-based number. */
static void ODCmdLnApplyPort(const char *pszValue) {
  int64_t nPort = ODCmdLnHasPrefixNoCase(pszValue, "COM") ? ODCmdLnReadDecimal(pszValue + 3) - 1
                                                          : ODCmdLnReadDecimal(pszValue);
  od_control.com_port = (int16_t)nPort;
  bODCmdLnPortGiven = 1;
  nODCmdLnForcedPort = od_control.com_port;
}

/* -HANDLE and -SOCKET: a bad value is refused with error 3 and changes nothing. */
static void ODCmdLnApplyHandle(const char *pszValue, int bSocket) {
  uint32_t nHandle = 0;
  if (!ODCmdLnReadHandle(pszValue, &nHandle)) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  od_control.com_open_handle = nHandle;
  if (bSocket) od_control.com_use_socket = 1;
  bODCmdLnHandleGiven = 1;
  nODCmdLnHandle = nHandle;
  bODCmdLnHandleIsSocket = bSocket;
}

/* Carries out an option with its one value. */
static void ODCmdLnApplyValue(tODCmdLnOption eOption, const char *pszValue) {
  switch (eOption) {
    case kOptConfig:
      ODStringCopy(szODConfigFileName, pszValue, sizeof szODConfigFileName);
      od_control.config_file_name = szODConfigFileName;
      break;
    case kOptBps:
      od_control.remote_bps = (uint32_t)ODCmdLnReadDecimal(pszValue);
      bODCmdLnSpeedGiven = 1;
      break;
    case kOptPort: ODCmdLnApplyPort(pszValue); break;
    case kOptNode: od_control.node_number = (uint16_t)ODCmdLnReadDecimal(pszValue); break;
    case kOptMaxTime: od_control.max_door_time = (uint16_t)ODCmdLnReadDecimal(pszValue); break;
    case kOptAddress: od_control.com_address = (uint16_t)ODCmdLnReadNumber(pszValue, 16); break;
    case kOptIrq: od_control.com_irq = (uint8_t)ODCmdLnReadDecimal(pszValue); break;
    case kOptDropFile:
      ODStringCopy(od_control.drop_file_path, pszValue, sizeof od_control.drop_file_path);
      break;
    case kOptTimeLeft: od_control.user_time_left = (int16_t)ODCmdLnReadDecimal(pszValue); break;
    case kOptSecurity: od_control.user_security = (uint16_t)ODCmdLnReadDecimal(pszValue); break;
    case kOptHandle: ODCmdLnApplyHandle(pszValue, 0); break;
    case kOptSocket: ODCmdLnApplyHandle(pszValue, 1); break;
    default: break; /* -PERSONALITY: no personalities here */
  }
}

/*
** A text option: the arguments from nFirst up to the next option, joined with single spaces and
** cut to the field's size. Returns the index of the first argument not taken.
*/
static int ODCmdLnApplyWords(tODCmdLnOption eOption, int nArgCount, const char *const *papszArgs,
                             int nFirst) {
  char *pszField = od_control.user_name;
  size_t nFieldSize = sizeof od_control.user_name;
  if (eOption == kOptLocation) {
    pszField = od_control.user_location;
    nFieldSize = sizeof od_control.user_location;
  } else if (eOption == kOptBbsName) {
    pszField = od_control.system_name;
    nFieldSize = sizeof od_control.system_name;
  }
  size_t nLength = 0;
  pszField[0] = '\0';
  int i = nFirst;
  for (; i < nArgCount && !ODCmdLnIsOption(papszArgs[i]); ++i) {
    if (i > nFirst) nLength += ODStringCopy(pszField + nLength, " ", nFieldSize - nLength);
    nLength += ODStringCopy(pszField + nLength, papszArgs[i], nFieldSize - nLength);
  }
  return i;
}

/* -G and -GRAPHICS: ANSI on, unless the next argument is "0" or "N", which is then taken. */
static int ODCmdLnApplyGraphics(int nArgCount, const char *const *papszArgs, int nNext) {
  if (nNext < nArgCount && (strcmp(papszArgs[nNext], "0") == 0 ||
                            ODStringCompareNoCase(papszArgs[nNext], "N") == 0)) {
    od_control.user_ansi = 0;
    return nNext + 1;
  }
  od_control.user_ansi = 1;
  return nNext;
}

/*
** Reads the argument at index i (and the values it takes). Returns the index of the next argument
** to read. Words that are not options, and unknown options, are passed over: this system installs
** no command-line hooks to offer them to.
*/
static int ODCmdLnParseArgument(int nArgCount, const char *const *papszArgs, int i) {
  const char *pszArg = papszArgs[i];
  if (!ODCmdLnIsOption(pszArg)) return i + 1;
  const tODCmdLnOptionName *pEntry = ODCmdLnFindOption(pszArg);
  if (pEntry == nullptr) return i + 1;
  switch (pEntry->eValue) {
    case kValueNone:
      ODCmdLnApplyFlag(pEntry->eOption);
      return i + 1;
    case kValueOne:
      if (i + 1 >= nArgCount) ODCmdLnMissingParameter(pszArg);
      ODCmdLnApplyValue(pEntry->eOption, papszArgs[i + 1]);
      return i + 2;
    case kValueWords:
      if (i + 1 >= nArgCount) ODCmdLnMissingParameter(pszArg);
      return ODCmdLnApplyWords(pEntry->eOption, nArgCount, papszArgs, i + 1);
    case kValueOptional:
      return ODCmdLnApplyGraphics(nArgCount, papszArgs, i + 1);
  }
  return i + 1;
}

/* Reads every argument after element 0; a null element ends the vector early. */
static void ODCmdLnParse(int nArgCount, const char *const *papszArgs) {
  od_control.user_ansi = 1;
  od_control.user_time_left = 60;
  bODCommandLineParsed = 1;
  int nCount = 0;
  while (nCount < nArgCount && papszArgs[nCount] != nullptr) ++nCount;
  for (int i = 1; i < nCount;) i = ODCmdLnParseArgument(nCount, papszArgs, i);
}

/* ---- Entry points ------------------------------------------------------------------------- */

static const char *ODCmdLnKindName(int nKind) {
  if (nKind == kODProgramKindWindowsGui) return "Windows GUI";
  if (nKind == kODProgramKindWindowsConsole) return "Windows console";
  return "an unknown";
}

/* Ends the process (error 3, exit code 1) unless the program is of the kind the entry needs. */
static void ODCmdLnRequireKind(int nRequired, const char *pszFunction, const char *pszUseCall,
                               const char *pszUseBuild) {
  int nKind = ODPlatProgramKind();
  if (nKind == nRequired) return;
  char szMessage[512];
  ODFormatBounded(szMessage, sizeof szMessage,
                  "DoorKit: %s() requires a %s executable, but the host uses %s. Use %s and %s.\n",
                  pszFunction, ODCmdLnKindName(nRequired), ODCmdLnKindName(nKind), pszUseCall,
                  pszUseBuild);
  od_control.error_code = ERR_PARAMETER;
  ODCmdLnPlatReportWrongEntry(szMessage);
  ODPlatExitProcess(1);
}

/* Reads the BBS's options from the whole command-line text of a Windows GUI program. */
void od_parse_cmd_line(const char *pszCmdLine) {
  ODCmdLnRequireKind(kODProgramKindWindowsGui, "od_parse_cmd_line",
                     "od_parse_cmd_line_cons(argc, argv)",
                     "DoorKit::SharedConsole/DoorKit::StaticConsole or define OD_WINDOWS_CONSOLE");
  if (!ODSyncPublicCallAllowed()) return;
  int nArgCount = 0;
  char **papszArgs = od_split_cmd_line(pszCmdLine, &nArgCount);
  if (papszArgs == nullptr) return;
  ODCmdLnParse(nArgCount, papszArgs);
  od_free_split_cmd_line(papszArgs);
}

/* Reads the BBS's options from a console program's argument vector (element 0 is skipped). */
void od_parse_cmd_line_cons(int nArgCount, const char *const *papszArgs) {
  ODCmdLnRequireKind(kODProgramKindWindowsConsole, "od_parse_cmd_line_cons",
                     "od_parse_cmd_line(command_line)", "a non-Console DoorKit target");
  if (papszArgs == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  if (!ODSyncPublicCallAllowed()) return;
  ODCmdLnParse(nArgCount, papszArgs);
}
