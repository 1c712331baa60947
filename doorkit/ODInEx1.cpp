/*
** ODInEx1.cpp - session start: od_init turns what the command line and the drop file said into a
** running door session; BBSDEV.DRP, the strict drop file a host names through the environment;
** and the small calls that work before the session starts.
*/
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ODCmdLn.h"
#include "ODComStdio.h"
#include "ODDrop.h"
#include "ODDropPlat.h"
#include "ODDropText.h"
#include "ODFormat.h"
#include "ODFrame.h"
#include "ODInEx.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODLog.h"
#include "ODRsv.h"
#include "ODPlat.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

int bODCommandLineParsed = 0;
int bODTelnetSocket = 0;
int bUserEightBit = 0;
uint32_t nODDropFileSpeed = 0;
int16_t nODStartingMinutes = 0;
int bODHandedOverHandle = 0;

/* Start-up facts of this session. */
static uint32_t nODForcedSpeed = 0;
static int bODForcedPortSet = 0;
static time_t nODStartTime = 0;
static int bODNamePromptWanted = 0;
static char szODSuggestedName[36] = "";

/* BBSDEV.DRP: the file's text for the whole session, its line 5, and what it asked for. */
enum { kODBBSDevMaxBytes = 8191, kODBBSDevLines = 19 };
static char szODBBSDevText[kODBBSDevMaxBytes + 1];
static const char *pszODBBSDevIdentity = nullptr;
static int bODBBSDevSession = 0;
static int bODBBSDevDeadline = 0;
static int64_t nODBBSDevDeadline = 0;
static int nODBBSDevMethod = 0;

/* Text of od_get_user_id. */
static char szODUserId[48];

static const char *const apszDefaultColourNames[OD_COLOUR_NAME_COUNT] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA",
    "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING"};

static const char szNoMemory[] = "Insufficient memory available to start up program.";
static const char szDefaultDTRCommand[] = "~+++~  AT&D0|  ATO|";

/* Which kind of program runs decides the local prompt, the local window and the exit screen. */
static int ODInitIsConsoleProgram(void) { return ODPlatProgramKind() == kODProgramKindWindowsConsole; }
static int ODInitIsGuiProgram(void) { return ODPlatProgramKind() == kODProgramKindWindowsGui; }

void ODInitError(const char *pszMessage) {
  const char *pszTitle = od_control.program_name[0] ? od_control.program_name : "DoorKit";
  char szText[512];
  if (bODCommandLineParsed)
    ODFormatBounded(szText, sizeof szText,
                    "%s\nUse the -HELP command line option for help, or -LOCAL for local mode.",
                    pszMessage);
  else
    ODStringCopy(szText, pszMessage, sizeof szText);
  ODPlatShowError(pszTitle, szText, !od_control.silent);
}

/* Reports the failure and ends the process with the start-up error level: the door's own first
** table entry when it set one, else a level of its own, so the BBS never takes a door that could
** not start for a caller who left normally. */
[[noreturn]] static void ODInitEnd(const char *pszMessage) {
  ODInitError(pszMessage);
  int nLevel = od_control.errorlevel_table[0];
  ODPlatExitProcess(nLevel != 0 ? nLevel : kODStartupFailureErrorLevel);
}

/* A failure after which od_init returns with the kit left uninitialised. */
static void ODInitFailReturn(const char *pszMessage) {
  od_control.error_code = ERR_GENERALFAILURE;
  bODInitialized = 0;
  ODInitError(pszMessage);
}

/* ==== BBSDEV.DRP ==== */

struct tODBBSDevFacts {
  int nMethod;
  int bDeadline;
  int64_t nDeadline;
};

/* Reads the file whole into pchBuffer (kODBBSDevMaxBytes + 1 bytes); the length, or 0 when the
** file cannot be read, is empty or is too long. */
static size_t ODBBSDevLoad(const char *pszPath, char *pchBuffer) {
  FILE *pFile = fopen(pszPath, "rb");
  if (pFile == nullptr) return 0;
  size_t nLength = fread(pchBuffer, 1, kODBBSDevMaxBytes + 1, pFile);
  int bFailed = ferror(pFile);
  fclose(pFile);
  if (bFailed || nLength == 0 || nLength > kODBBSDevMaxBytes) return 0;
  return nLength;
}

/*
** Ends every line in place. LF or CR LF end a line; a lone CR, a zero byte, a byte-order mark or
** a last line without its line feed reject the file. Stores the first 19 lines.
*/
static int ODBBSDevSplit(char *pchText, size_t nLength, char *apszLines[kODBBSDevLines]) {
  if (memchr(pchText, '\0', nLength) != nullptr || pchText[nLength - 1] != '\n') return 0;
  if (nLength >= 3 && memcmp(pchText, "\xEF\xBB\xBF", 3) == 0) return 0;
  int nLines = 0;
  char *pchLine = pchText;
  for (size_t i = 0; i < nLength; ++i) {
    if (pchText[i] == '\r' && (i + 1 >= nLength || pchText[i + 1] != '\n')) return 0;
    if (pchText[i] != '\n') continue;
    pchText[i] = '\0';
    if (i > 0 && pchText[i - 1] == '\r') pchText[i - 1] = '\0';
    if (nLines < kODBBSDevLines) apszLines[nLines] = pchLine;
    ++nLines;
    pchLine = pchText + i + 1;
  }
  if (nLines < kODBBSDevLines) return 0;
  if (strcmp(apszLines[0], "1.0") == 0 && nLines != kODBBSDevLines) return 0;
  return 1;
}

/* nLength decimal digits at pch, without a leading zero ("0" itself is fine). */
static int ODBBSDevDigits(const char *pch, size_t nLength) {
  if (nLength == 0 || (pch[0] == '0' && nLength > 1)) return 0;
  for (size_t i = 0; i < nLength; ++i)
    if (pch[i] < '0' || pch[i] > '9') return 0;
  return 1;
}

/* "1." and digits without a leading zero. */
static int ODBBSDevVersionValid(const char *pszText) {
  return strncmp(pszText, "1.", 2) == 0 && ODBBSDevDigits(pszText + 2, strlen(pszText + 2));
}

/* Exactly "Y" or "N"; 1 with the answer stored. */
static int ODBBSDevYesNo(const char *pszText, int *pbYes) {
  if (strcmp(pszText, "Y") != 0 && strcmp(pszText, "N") != 0) return 0;
  *pbYes = pszText[0] == 'Y';
  return 1;
}

/* Empty, or decimal components separated by single dots. */
static int ODBBSDevDottedValid(const char *pszText) {
  if (pszText[0] == '\0') return 1;
  for (const char *pch = pszText;;) {
    const char *pchDot = strchr(pch, '.');
    size_t nLength = pchDot ? (size_t)(pchDot - pch) : strlen(pch);
    if (!ODBBSDevDigits(pch, nLength)) return 0;
    if (pchDot == nullptr) return 1;
    pch = pchDot + 1;
  }
}

/* Copies UTF-8 text cut to nMaxBytes without splitting a sequence. */
static void ODBBSDevCopy(char *pszDest, const char *pszText, size_t nMaxBytes) {
  size_t nLength = ODUtf8CutLength(pszText, nMaxBytes);
  memcpy(pszDest, pszText, nLength);
  pszDest[nLength] = '\0';
}

/* Lines 2 and 3: how the caller is connected. */
static int ODBBSDevConnection(const char *pszKind, const char *pszHandle, tODControl *pStage,
                              tODBBSDevFacts *pFacts) {
  if (strcmp(pszKind, "local") == 0) {
    pStage->force_local = 1;
    pStage->remote_bps = 0;
    return pszHandle[0] == '\0';
  }
  if (strcmp(pszKind, "socket") == 0) {
    pFacts->nMethod = COM_SOCKET;
    pStage->com_use_socket = 1;
  } else if (strcmp(pszKind, "winserial") == 0) {
    pFacts->nMethod = COM_WIN32;
  } else {
    return 0;
  }
  pStage->remote_bps = 1;
  uint64_t nHandle = 0;
  if (!ODDecimalParse(pszHandle, UINT32_MAX, &nHandle)) return 0;
  pStage->com_open_handle = (uint32_t)nHandle;
  return 1;
}

/* Lines 4 to 9: the caller and the terminal. */
static int ODBBSDevCaller(char *const *apszLines, tODControl *pStage) {
  uint64_t nWidth = 0, nHeight = 0;
  int bAnsi = 0, bRip = 0;
  if (apszLines[3][0] == '\0' || apszLines[4][0] == '\0') return 0;
  if (!ODDecimalParse(apszLines[5], 65535, &nWidth) || nWidth == 0) return 0;
  if (!ODDecimalParse(apszLines[6], 65535, &nHeight) || nHeight == 0) return 0;
  if (!ODBBSDevYesNo(apszLines[7], &bAnsi) || !ODBBSDevYesNo(apszLines[8], &bRip)) return 0;
  ODBBSDevCopy(pStage->user_name, apszLines[3], 35);
  ODBBSDevCopy(pStage->user_alias, apszLines[3], 35);
  pStage->user_screen_cols = (uint8_t)(nWidth > 255 ? 255 : nWidth);
  pStage->user_screen_rows = (uint16_t)nHeight;
  pStage->user_ansi = (uint8_t)bAnsi;
  pStage->user_rip = (uint8_t)bRip;
  return 1;
}

/* Lines 10 to 14: checked, and the deadline and character set taken. */
static int ODBBSDevSession(char *const *apszLines, tODControl *pStage, tODBBSDevFacts *pFacts) {
  if (!ODBBSDevDottedValid(apszLines[9])) return 0;
  if (apszLines[10][0] != '\0') {
    if (!ODUtcTimeParse(apszLines[10], &pFacts->nDeadline)) return 0;
    pFacts->bDeadline = 1;
  }
  int bUtf8 = ODStringCompareNoCase(apszLines[11], "UTF-8") == 0;
  if (!bUtf8 && ODStringCompareNoCase(apszLines[11], "IBM437") != 0) return 0;
  if (bUtf8) pStage->cp437_to_utf8 = 1;
  if (!ODLanguageTagValid(apszLines[12])) return 0;
  return apszLines[13][0] != '\0';
}

/* Lines 15 to 19: the BBS, the caller's rank, the node and the local display. */
static int ODBBSDevSystem(char *const *apszLines, tODControl *pStage) {
  if (apszLines[14][0] == '\0' || apszLines[15][0] == '\0') return 0;
  ODBBSDevCopy(pStage->system_name, apszLines[14], 39);
  ODBBSDevCopy(pStage->sysop_name, apszLines[15], 39);
  uint64_t nValue = 0;
  if (strcmp(apszLines[16], "sysop") == 0) {
    pStage->user_is_sysop = 1;
  } else if (strcmp(apszLines[16], "cosysop") == 0) {
    pStage->user_is_cosysop = 1;
  } else {
    if (!ODDecimalParse(apszLines[16], UINT64_MAX, &nValue)) return 0;
    pStage->user_security = (uint16_t)(nValue > 65535 ? 65535 : nValue);
  }
  if (!ODDecimalParse(apszLines[17], UINT64_MAX, &nValue)) return 0;
  pStage->node_number = (uint16_t)(nValue > 65535 ? 65535 : nValue);
  int bLocalDisplay = 1;
  if (!ODBBSDevYesNo(apszLines[18], &bLocalDisplay)) return 0;
  if (!bLocalDisplay) pStage->silent = 1;
  return 1;
}

int ODInitReadBBSDevDropFile(const char *pszPath) {
  static char achWork[kODBBSDevMaxBytes + 1];
  if (pszPath == nullptr || !ODDropPlatPathIsAbsolute(pszPath)) return 0;
  size_t nLength = ODBBSDevLoad(pszPath, achWork);
  char *apszLines[kODBBSDevLines];
  if (nLength == 0 || !ODBBSDevSplit(achWork, nLength, apszLines)) return 0;
  for (const char *pszLine : apszLines)
    if (!ODUtf8LineAcceptable(pszLine)) return 0;
  tODControl Stage = od_control;
  tODBBSDevFacts Facts = {};
  if (!ODBBSDevVersionValid(apszLines[0]) ||
      !ODBBSDevConnection(apszLines[1], apszLines[2], &Stage, &Facts) ||
      !ODBBSDevCaller(apszLines, &Stage) || !ODBBSDevSession(apszLines, &Stage, &Facts) ||
      !ODBBSDevSystem(apszLines, &Stage))
    return 0;
  Stage.drop_file_kind = kODDropKindBBSDev;
  Stage.user_time_left = Facts.bDeadline ? 32767 : 0;
  od_control = Stage;
  memcpy(szODBBSDevText, achWork, nLength);
  szODBBSDevText[nLength] = '\0';
  pszODBBSDevIdentity = szODBBSDevText + (apszLines[4] - achWork);
  bUserEightBit = 1;
  bODBBSDevSession = 1;
  bODBBSDevDeadline = Facts.bDeadline;
  nODBBSDevDeadline = Facts.nDeadline;
  nODBBSDevMethod = Facts.nMethod;
  return 1;
}

/* Forgets the BBSDEV.DRP text at the end of the session. */
void ODInitBBSDevFree(void) {
  memset(szODBBSDevText, 0, sizeof szODBBSDevText);
  pszODBBSDevIdentity = nullptr;
}

static int ODInitDoorLimitMinutes(void);
static void ODInitDoorTimeLimit(void);

/*
** Without a deadline the session has no time limit unless the door sets one. With one, the
** minutes run out exactly at the deadline: the first deduction comes when the last started minute
** before it begins. The door's own limit then applies as to any drop file's time.
*/
static void ODInitBBSDevTimeLimit(void) {
  if (!bODBBSDevSession) return;
  od_control.time_withheld = 0;
  if (!bODBBSDevDeadline) {
    int nDoorLimit = ODInitDoorLimitMinutes();
    if (nDoorLimit == 0) od_control.disable_flags |= DIS_TIMEOUT;
    od_control.user_time_left = (int16_t)nDoorLimit;
    nODStartingMinutes = od_control.user_time_left;
    return;
  }
  int64_t nNow = (int64_t)time(nullptr);
  int64_t nLeft = nODBBSDevDeadline - nNow;
  if (nLeft <= 0) {
    od_control.user_time_left = 0;
    nNextTimeDeductTime = (time_t)nNow;
    return;
  }
  int64_t nMinutes = (nLeft + 59) / 60;
  if (nMinutes > 32767) nMinutes = 32767;
  od_control.user_time_left = (int16_t)nMinutes;
  nNextTimeDeductTime = (time_t)(nODBBSDevDeadline - 60 * (nMinutes - 1));
  ODInitDoorTimeLimit();
}

/* ==== od_init steps ==== */

/* Forgets what an earlier start learnt about the connection and BBSDEV.DRP. */
static void ODInitClearSessionFlags(void) {
  bODTelnetSocket = 0;
  bODBBSDevSession = 0;
  bODBBSDevDeadline = 0;
  bODHandedOverHandle = 0;
  nODBBSDevMethod = 0;
}

/* The program name and the colour words of od_printf, where the program left them empty. */
static void ODInitApplyTextDefaults(void) {
  if (od_control.program_name[0] == '\0')
    ODStringCopy(od_control.program_name, "DoorKit", sizeof od_control.program_name);
  for (int i = 0; i < OD_COLOUR_NAME_COUNT; ++i)
    if (od_control.colour_names[i][0] == '\0')
      ODStringCopy(od_control.colour_names[i], apszDefaultColourNames[i], OD_COLOUR_NAME_SIZE);
}

/* What the command line (or od_set_port) named wins over the drop file when the line is opened. */
static void ODInitRememberForced(void) {
  if (od_control.remote_bps != 0) nODForcedSpeed = od_control.remote_bps;
  if (bODCmdLnPortGiven) bODForcedPortSet = 1;
  if (od_control.com_port != 0) {
    nODCmdLnForcedPort = od_control.com_port;
    bODForcedPortSet = 1;
  }
}

/* TASK, else SBBSNNUM, names the node; otherwise a node of 0 becomes 1. */
static void ODInitNodeNumber(void) {
  const char *pszNode = ODPlatGetEnv("TASK");
  if (pszNode == nullptr) pszNode = ODPlatGetEnv("SBBSNNUM");
  if (pszNode != nullptr)
    od_control.node_number = (uint16_t)ODDropClamp(ODDropNumber(pszNode), 0, 65535);
  else if (od_control.node_number == 0)
    od_control.node_number = 1;
}

/* A plain terminal of 80 x 23 until the drop file says otherwise. */
static void ODInitTerminalDefaults(void) {
  od_control.user_avatar = 0;
  od_control.user_rip = 0;
  od_control.user_attribute = 6;
  if (od_control.user_screen_rows == 0) od_control.user_screen_rows = 23;
  if (od_control.user_screen_cols == 0) od_control.user_screen_cols = 80;
}

/*
** BBSDEV_DRP names the one drop file to use; without it, -L means none, else the file named by
** drop_file_path or found by the search. 1 when a drop file was read.
*/
static int ODInitReadDropFile(void) {
  if (od_control.disable_flags & DIS_INFOFILE) return 0;
  const char *pszBBSDev = ODPlatGetEnv("BBSDEV_DRP");
  if (pszBBSDev != nullptr) {
    if (!ODInitReadBBSDevDropFile(pszBBSDev)) ODInitEnd("Unable to read or validate BBSDEV.DRP.");
    return 1;
  }
  if (od_control.force_local) return 0;
  return ODDropFindAndRead();
}

/*
** What the session has to go on when no drop file was read. A location given with -LOCATION is
** kept; without one a local caller is "at" the BBS.
*/
static void ODInitWithoutDropFile(void) {
  od_control.drop_file_kind = kODDropKindNone;
  if (od_control.force_local) {
    od_control.remote_bps = 0;
    if (!bODCommandLineParsed) {
      od_control.user_ansi = 1;
      od_control.user_time_left = 60;
    }
    if (od_control.user_location[0] == '\0')
      ODStringCopy(od_control.user_location,
                   od_control.system_name[0] ? od_control.system_name : "Unknown Location",
                   sizeof od_control.user_location);
    return;
  }
  if (bODCmdLnSpeedGiven && bODCmdLnPortGiven) return;
  ODInitEnd("Unable to read door information (drop) file.");
}

/* Settings every session starts with, whatever the drop file said. */
static void ODInitSessionDefaults(void) {
  od_control.always_clear = 1;
  od_control.clear_on_exit = 1;
  od_control.inactivity_seconds = 200;
  od_control.inactivity_warning_seconds = 10;
  od_control.current_attribute = 0xFFFF;
  od_control.colour_char = 0;
  od_control.colour_delimiter = 0x60;
  if (od_control.dtr_disable_command[0] == '\0')
    ODStringCopy(od_control.dtr_disable_command, szDefaultDTRCommand,
                 sizeof od_control.dtr_disable_command);
}

/* The door's own limit on a visit (-MAXTIME), 1 to 1440 minutes; 0 when it sets none. */
static int ODInitDoorLimitMinutes(void) {
  int nLimit = od_control.max_door_time;
  return nLimit >= 1 && nLimit <= 1440 ? nLimit : 0;
}

/* A door time limit shorter than the caller's time withholds the difference until exit. */
static void ODInitDoorTimeLimit(void) {
  nODStartingMinutes = od_control.user_time_left;
  int nDoorLimit = ODInitDoorLimitMinutes();
  if (nDoorLimit != 0 && nDoorLimit < od_control.user_time_left) {
    od_control.time_withheld = (uint16_t)(od_control.user_time_left - nDoorLimit);
    od_control.user_time_left = (int16_t)nDoorLimit;
  }
}

/* A local session without a caller's name asks for one, suggesting the SysOp's. */
static void ODInitNames(void) {
  if (od_control.sysop_name[0] == '\0')
    ODStringCopy(od_control.sysop_name, "Sysop", sizeof od_control.sysop_name);
  bODNamePromptWanted = 0;
  if (od_control.remote_bps == 0 && od_control.user_name[0] == '\0') {
    bODNamePromptWanted = !(od_control.disable_flags & DIS_NAME_PROMPT);
    ODStringCopy(od_control.user_name, od_control.sysop_name, sizeof od_control.user_name);
  }
}

/*
** Which line the session uses. A socket or handle the BBS put on the command line is the caller's
** line whatever the drop file says (hosts write comm type 0, or a DORINFO "COM1", beside a real
** socket); a local drop file without one opens nothing, whatever speed it names. BBSDEV.DRP
** names its own line. -STDIO wins over all of them.
*/
static void ODInitChooseLine(void) {
  if (bODCmdLnStdio) {
    /* Standard input/output hosts write a comm type and handle of their own (2 and -1, 2 and 0). */
    od_control.force_local = 0;
    od_control.com_open_handle = 0;
    od_control.com_use_socket = 0;
    bODTelnetSocket = 0;
    return;
  }
  if (bODBBSDevSession) return;
  if (bODCmdLnHandleGiven) {
    od_control.force_local = 0;
    od_control.com_open_handle = nODCmdLnHandle;
    od_control.com_use_socket = bODCmdLnHandleIsSocket;
    if (!bODCmdLnHandleIsSocket) bODTelnetSocket = 0;
  } else if (od_control.force_local) {
    od_control.remote_bps = 0;
  }
}

/* A handed-over line (or standard input/output) is remote even when the drop file names no speed. */
static void ODInitRemoteForHandle(void) {
  int bGiven = bODCmdLnStdio || (!bODBBSDevSession && bODCmdLnHandleGiven);
  if (bGiven && od_control.remote_bps == 0) od_control.remote_bps = 1;
}

/*
** The command line's speed wins over a non-zero drop-file speed (or always, with disable_flags
** 0x0008); the drop file's own speed is kept for the exit.
*/
static void ODInitSpeed(void) {
  nODDropFileSpeed = od_control.remote_bps;
  if (nODForcedSpeed != 0 &&
      ((od_control.disable_flags & DIS_BPS_SETTING) || od_control.remote_bps != 0))
    od_control.remote_bps = nODForcedSpeed;
}

/*
** The connection method to ask for: standard input/output, BBSDEV.DRP's, a socket (telnet for
** DOOR32.SYS type 2), or any.
*/
static int ODInitPreferredMethod(void) {
  if (bODCmdLnStdio) return kComMethodStdio;
  if (bODBBSDevSession) return nODBBSDevMethod;
  if (od_control.com_use_socket) return bODTelnetSocket ? kComMethodSocketTelnet : kComMethodSocket;
  return kComMethodUnspecified;
}

/* UART FIFO setting: enable bit and trigger level; any trigger but 1, 4, 8 or 14 is 4. */
static uint8_t ODInitFIFOSetting(void) {
  if (od_control.com_no_fifo) return 0;
  switch (od_control.com_fifo_trigger) {
  case 1: return 0x01;
  case 8: return 0x81;
  case 14: return 0xC1;
  default: return 0x41;
  }
}

/* Opens a serial port by number with the settings the control block holds. */
static void ODInitOpenSerialPort(void) {
  if (od_control.com_flow == 1) ODComSetFlowControl(hSerialPort, 2);
  if (od_control.com_flow == 2) ODComSetFlowControl(hSerialPort, 0);
  int16_t nPort = bODForcedPortSet ? nODCmdLnForcedPort : od_control.com_port;
  ODComSetPort(hSerialPort, (uint8_t)nPort);
  if (od_control.com_address != 0) ODComSetPortAddress(hSerialPort, od_control.com_address);
  if (od_control.com_irq >= 1 && od_control.com_irq <= 14)
    ODComSetIRQ(hSerialPort, od_control.com_irq);
  ODComSetSpeed(hSerialPort, (od_control.disable_flags & DIS_LOCKED_BPS) ? 0 : od_control.remote_bps);
  if (od_control.com_no_fossil) ODComSetPreferredMethod(hSerialPort, 2);
  ODComSetRXBuf(hSerialPort, od_control.com_rx_size ? od_control.com_rx_size : 256);
  ODComSetTXBuf(hSerialPort, od_control.com_tx_size ? od_control.com_tx_size : 3072);
  ODComSetFIFO(hSerialPort, ODInitFIFOSetting());
  int nResult = ODComOpen(hSerialPort);
  if (nResult == kODRCNoMemory) ODInitEnd(szNoMemory);
  if (nResult != kODRCSuccess) ODInitEnd("Unable to access serial port, cannot continue.\n");
}

/* -STDIO: the streams the host started the door with are the caller's line, and stay the host's. */
static void ODInitOpenStandardStreams(void) {
  const char *pszReason = ODComStdioUnavailable();
  if (pszReason != nullptr) ODInitEnd(pszReason);
  if (ODComOpen(hSerialPort) != kODRCSuccess)
    ODInitEnd("Unable to use standard input and output as the caller's line.");
  bODHandedOverHandle = 1;
}

/*
** Opens the caller's connection: -STDIO's standard streams, a handle the BBS handed over, or a
** serial port. A connection left open by an earlier start that failed later on is kept.
*/
static void ODInitConnection(void) {
  if (hSerialPort != nullptr) return;
  if (ODComAlloc(&hSerialPort) != kODRCSuccess) ODInitEnd(szNoMemory);
  ODComSetPreferredMethod(hSerialPort, ODInitPreferredMethod());
  if (bODCmdLnStdio) {
    ODInitOpenStandardStreams();
  } else if (od_control.com_open_handle != 0 || nODBBSDevMethod != 0) {
    if (ODComOpenFromExistingHandle(hSerialPort, od_control.com_open_handle) != kODRCSuccess)
      ODInitEnd("Unable to use provided serial port handle.");
    bODHandedOverHandle = 1;
  } else {
    ODInitOpenSerialPort();
  }
  ODComSetDTR(hSerialPort, 1);
  int nMethod = 0;
  ODComGetMethod(hSerialPort, &nMethod);
  if (nMethod < 1 || nMethod > 6) ODInitEnd("No method of accessing serial port, cannot continue.\n");
  od_control.com_method = (uint8_t)nMethod;
}

/*
** The local window's buffer, and in a remote session the model of the caller's screen: at least
** 80 x 23 in a GUI program, the caller's own size in a console program.
*/
static void ODInitLocalScreen(void) {
  if (!ODScrnInitialize()) {
    od_control.error_code = ERR_GENERALFAILURE;
    ODInitEnd("Unable to initialize the DoorKit local display.");
  }
  if (od_control.remote_bps == 0) return;
  int nWidth = od_control.user_screen_cols, nHeight = od_control.user_screen_rows;
  if (!ODInitIsConsoleProgram()) {
    if (nWidth < 80) nWidth = 80;
    if (nHeight < 23) nHeight = 23;
  }
  ODSessionScreenInitialize(nWidth, nHeight);
}

/*
** Reads the name typed on the local keyboard into pszName (nMax characters), echoing it at the
** cursor. The key calls only wait in a running session, so this reads the queue itself.
*/
static void ODInitReadLocalName(char *pszName, int nMax) {
  int nLength = 0;
  for (;;) {
    tODInputEvent Event;
    if (ODInQueueGetNextEvent(hODInputQueue, &Event, -1) != kODQSuccess) break;
    if (Event.EventType != EVENT_CHARACTER) continue;
    uint8_t btKey = Event.chKeyPress;
    if (btKey == '\r' || btKey == '\n') break;
    if (btKey == '\b' && nLength > 0) {
      --nLength;
      ODScrnDisplayString("\b \b");
    } else if (btKey >= 32 && nLength < nMax) {
      pszName[nLength++] = (char)btKey;
      ODScrnDisplayChar((char)btKey);
    }
    ODScrnPublish();
  }
  pszName[nLength] = '\0';
}

/*
** The local name prompt drawn on the local screen: a window in the middle of it, the name typed in
** it (console programs, and the Linux local terminal).
*/
void ODInExLocalNamePrompt(char *pszName, int nNameSize) {
  static tODLocalBox Box;
  if (nNameSize < 1) return;
  if (!ODInExBoxShow(&Box, 10, 8, 70, 15, od_control.program_name)) return;
  ODInExBoxText(&Box, 12, 9, "This program has been started in local mode,");
  ODInExBoxText(&Box, 12, 10, "independently of a BBS system. When operating in this");
  ODInExBoxText(&Box, 12, 11, "mode, you may specify what name you should be known to");
  ODInExBoxText(&Box, 12, 12, "the program by.");
  ODInExBoxText(&Box, 12, 14, "Your name:");
  ODScrnSetCursorPos(23, 14);
  ODScrnSetAttribute(kODLocalBoxAttribute);
  char szName[36];
  ODInitReadLocalName(szName, 35);
  ODStringCopy(pszName, szName, (size_t)nNameSize);
  ODInExBoxHide(&Box);
  od_set_cursor(1, 1);
  od_set_attrib(7);
}

/* The console's local name prompt. */
static void ODInitConsoleNamePrompt(void) {
  char szName[36];
  ODStringCopy(szName, od_control.user_name, sizeof szName);
  ODInExLocalNamePrompt(szName, (int)sizeof szName);
  ODStringCopy(od_control.user_name, szName, sizeof od_control.user_name);
  ODStringCopy(od_control.user_alias, szName, sizeof od_control.user_alias);
}

/*
** GUI programs: the SysOp's local window, in a local session with its name dialog first. 1 when
** the session goes on; 0 after a failure was reported. A cancelled name dialog ends the program.
*/
static int ODInitStartLocalWindow(void) {
  char szName[36];
  ODStringCopy(szName, szODSuggestedName, sizeof szName);
  int nResult = ODFrameStart(bODNamePromptWanted, szName, (int)sizeof szName);
  if (nResult == kODFrameStarted) {
    if (bODNamePromptWanted) {
      ODStringCopy(od_control.user_name, szName, sizeof od_control.user_name);
      ODStringCopy(od_control.user_alias, szName, sizeof od_control.user_alias);
    }
    return 1;
  }
  ODKrnlShutdown();
  if (nResult == kODFrameCancelled) ODPlatExitProcess(od_control.errorlevel_table[0]);
  ODInitFailReturn("Unable to start the DoorKit local window.");
  return 0;
}

/* The last defaults once the kernel runs, then the program's after-start hook. */
static void ODInitAfterKernel(void) {
  if (od_control.connect_bps == 0) od_control.connect_bps = od_control.remote_bps;
  ODLogApplyDefaults();
  if (od_control.log_file_name[0] == '\0')
    ODStringCopy(od_control.log_file_name, "DOOR.LOG", sizeof od_control.log_file_name);
  ODDropRecordNoteStart(&ODDropFileRecord, nODDropFileSpeed, nODStartingMinutes);
  if (od_control.after_init_hook != nullptr) od_control.after_init_hook();
}

/*
** Starts the session. On success the kit is initialised and running; failures either end the
** process with a message or return with the kit uninitialised, as each step says.
*/
void od_init(void) {
  if (eODLifecycleState > kODLifecycleRunning) {
    od_control.error_code = ERR_GENERALFAILURE;
    return;
  }
  if (bODInitialized) return;

  ODInitClearSessionFlags();
  if (ODSyncSessionInitialize() != 0) {
    od_control.error_code = ERR_GENERALFAILURE;
    ODInitError("Unable to initialize DoorKit synchronization.");
    return;
  }
  bODInitialized = 1;
  eODLifecycleState = kODLifecycleStarting;
  ODSessionTimeInitialize();
  ODInitApplyTextDefaults();
  ODInitRememberForced();
  nODStartTime = time(nullptr);
  if (!ODDropCarriedAlloc()) ODInitEnd(szNoMemory);
  ODInitNodeNumber();
  ODInitTerminalDefaults();

  if (hODInputQueue == nullptr &&
      ODInQueueAlloc(&hODInputQueue, od_control.input_queue_size ? od_control.input_queue_size : 256) !=
          kODQSuccess)
    ODInitEnd(szNoMemory);
  od_control.remote_keyboard_on = 1;

  if (!ODInitReadDropFile()) ODInitWithoutDropFile();
  ODInitChooseLine();
  ODInitSessionDefaults();
  ODInitDoorTimeLimit();
  ODInitNames();
  ODInitSpeed();
  ODInitRemoteForHandle();
  if (!ODReserveSessionInitialize()) ODInitEnd("Unable to initialize shared reservations.");

  if (od_control.remote_bps != 0) ODInitConnection();
  ODInitLocalScreen();
  if (od_control.user_rip) od_clr_scr();

  if (!ODKrnlInitialize()) {
    ODInitFailReturn("Unable to start the DoorKit kernel.");
    return;
  }
  ODInitBBSDevTimeLimit();
  if (ODInitIsConsoleProgram() && bODNamePromptWanted && !od_control.silent)
    ODInitConsoleNamePrompt();
  ODInitAfterKernel();
  ODStringCopy(szODSuggestedName, od_control.user_name, sizeof szODSuggestedName);

  if (ODInitIsGuiProgram() && !ODKrnlRefreshUIState()) {
    ODKrnlShutdown();
    ODInitFailReturn("Unable to initialize the DoorKit local window state.");
    return;
  }
  if (ODInitIsGuiProgram() && !od_control.silent && !ODInitStartLocalWindow()) return;

  eODLifecycleState = kODLifecycleRunning;
  if (bODExitRequestedDuringInitialization) {
    bODExitRequestedDuringInitialization = 0;
    od_exit(nODPendingExitErrorLevel, bODPendingExitTermCall);
  }
}

/* Seconds since 1970 when od_init began. */
time_t ODInitStartTime(void) { return nODStartTime; }

/* ==== calls that work before the session starts ==== */

/*
** The caller's identity: a BBSDEV.DRP host's own text, else the record number and the name for
** the formats that carry a record number, else ":" and the name.
*/
const char *od_get_user_id(void) {
  szODUserId[0] = '\0';
  if (!ODSyncPublicCallAllowed()) return szODUserId;
  if (bODBBSDevSession) return pszODBBSDevIdentity != nullptr ? pszODBBSDevIdentity : szODUserId;
  const char *pszName = od_control.user_name[0] ? od_control.user_name : od_control.user_alias;
  uint8_t btKind = od_control.drop_file_kind;
  int bNumbered = btKind >= 1 && btKind <= 13 && btKind != kODDropKindCallInfo &&
                  btKind != kODDropKindDoorSysShort;
  if (bNumbered && !(btKind == kODDropKindConfigured && od_control.user_number == 0))
    ODFormatBounded(szODUserId, sizeof szODUserId, "%u:%s", (unsigned)od_control.user_number, pszName);
  else if (bNumbered || pszName[0] != '\0')
    ODFormatBounded(szODUserId, sizeof szODUserId, ":%s", pszName);
  return szODUserId;
}

/* Presets the serial port; only before the session starts. */
int od_set_port(int nPort) {
  if (eODLifecycleState != kODLifecycleNotStarted || nPort < 0 || nPort > 255) {
    od_control.error_code = ERR_PARAMETER;
    return 0;
  }
  od_control.com_port = (int16_t)nPort;
  nODCmdLnForcedPort = (int16_t)nPort;
  bODForcedPortSet = 1;
  return 1;
}

/* The caller's 8-bit-clean flag; 0 once the session has started ending. */
int od_get_user_8bit(void) {
  if (!ODSyncPublicCallAllowed()) return 0;
  return bUserEightBit;
}

/* Sets the caller's 8-bit-clean flag, unless the session has started ending. */
void od_set_user_8bit(int bEightBit) {
  if (!ODSyncPublicCallAllowed()) return;
  bUserEightBit = bEightBit != 0;
}
