/*
** ODInEx1.cpp - session start: od_init turns the facts in the control block into a running door
** session.
*/
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ODFormat.h"
#include "ODInEx.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "ODUtil.h"
#include "doorkit.h"

int bODCommandLineParsed = 0;
int bODTelnetSocket = 0;
uint32_t nODDropFileSpeed = 0;
int16_t nODStartingMinutes = 0;

/* Start-time facts of this session. */
static uint32_t nODForcedSpeed = 0;
static int16_t nODForcedPort = 0;
static time_t nODStartTime = 0;

static const char *const apszDefaultColourNames[OD_COLOUR_NAME_COUNT] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA",
    "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING"};

static const char szNoMemory[] = "Insufficient memory available to start up program.";

void ODInitError(const char *pszMessage) {
  const char *pszTitle = od_control.program_name[0] ? od_control.program_name : "DoorKit";
  char szText[512];
  if (bODCommandLineParsed)
    ODFormatBounded(szText, sizeof szText,
                    "%s\nUse the -HELP command line option for help, or -LOCAL for local mode.",
                    pszMessage);
  else
    ODStringCopy(szText, pszMessage, sizeof szText);
  ODPlatShowError(pszTitle, szText);
}

/* Reports the failure and ends the process with the start-up error level. */
[[noreturn]] static void ODInitEnd(const char *pszMessage) {
  ODInitError(pszMessage);
  ODPlatExitProcess(od_control.errorlevel_table[0]);
}

/* A failure after which od_init returns with the kit left uninitialised. */
static void ODInitFailReturn(const char *pszMessage) {
  od_control.error_code = ERR_GENERALFAILURE;
  bODInitialized = 0;
  ODInitError(pszMessage);
}

static void ODInitApplyTextDefaults(void) {
  if (od_control.program_name[0] == '\0')
    ODStringCopy(od_control.program_name, "DoorKit", sizeof od_control.program_name);
  for (int i = 0; i < OD_COLOUR_NAME_COUNT; ++i)
    if (od_control.colour_names[i][0] == '\0')
      ODStringCopy(od_control.colour_names[i], apszDefaultColourNames[i], OD_COLOUR_NAME_SIZE);
}

/* TASK, else SBBSNNUM, names the node; otherwise a node of 0 becomes 1. */
static void ODInitNodeNumber(void) {
  const char *pszNode = ODPlatGetEnv("TASK");
  if (pszNode == nullptr) pszNode = ODPlatGetEnv("SBBSNNUM");
  if (pszNode != nullptr) {
    char *pszEnd = nullptr;
    long nNode = strtol(pszNode, &pszEnd, 10);
    if (pszEnd != pszNode && nNode >= 0 && nNode <= 65535) od_control.node_number = (uint16_t)nNode;
  } else if (od_control.node_number == 0) {
    od_control.node_number = 1;
  }
}

static void ODInitTerminalDefaults(void) {
  od_control.user_avatar = 0;
  od_control.user_rip = 0;
  od_control.user_attribute = 6;
  if (od_control.user_screen_rows == 0) od_control.user_screen_rows = 23;
  if (od_control.user_screen_cols == 0) od_control.user_screen_cols = 80;
}

/* What the session has to go on when no drop file was read. */
static void ODInitWithoutDropFile(void) {
  if (od_control.force_local) {
    od_control.drop_file_kind = 100;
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
  /* A speed and a line named beforehand are enough to go on. */
  if (od_control.remote_bps != 0 && od_control.com_open_handle != 0) return;
  ODInitEnd("Unable to read door information (drop) file.");
}

static void ODInitSessionDefaults(void) {
  od_control.always_clear = 1;
  od_control.clear_on_exit = 1;
  od_control.inactivity_seconds = 200;
  od_control.inactivity_warning_seconds = 10;
  od_control.current_attribute = 0xFFFF;
  od_control.colour_char = 0;
  od_control.colour_delimiter = 0x60;
}

/* A door time limit shorter than the caller's time withholds the difference until exit. */
static void ODInitDoorTimeLimit(void) {
  nODStartingMinutes = od_control.user_time_left;
  if (od_control.max_door_time >= 1 && od_control.max_door_time <= 1440 &&
      od_control.max_door_time < od_control.user_time_left) {
    od_control.time_withheld = (uint16_t)(od_control.user_time_left - od_control.max_door_time);
    od_control.user_time_left = (int16_t)od_control.max_door_time;
  }
}

static void ODInitSpeed(void) {
  nODDropFileSpeed = od_control.remote_bps;
  if (nODForcedSpeed != 0 &&
      ((od_control.disable_flags & DIS_BPS_SETTING) || od_control.remote_bps != 0))
    od_control.remote_bps = nODForcedSpeed;
}

static int ODInitPreferredMethod(void) {
  if (od_control.com_use_socket) return bODTelnetSocket ? kComMethodSocketTelnet : kComMethodSocket;
  return kComMethodUnspecified;
}

/* Opens the caller's connection: a handle the BBS handed over, or a serial port. */
static void ODInitConnection(void) {
  if (ODComAlloc(&hSerialPort) != kODRCSuccess) ODInitEnd(szNoMemory);
  ODComSetPreferredMethod(hSerialPort, ODInitPreferredMethod());
  if (od_control.com_open_handle != 0) {
    if (ODComOpenFromExistingHandle(hSerialPort, od_control.com_open_handle) != kODRCSuccess)
      ODInitEnd("Unable to use provided serial port handle.");
  } else {
    if (od_control.com_flow == 1) ODComSetFlowControl(hSerialPort, 2);
    if (od_control.com_flow == 2) ODComSetFlowControl(hSerialPort, 0);
    int16_t nPort = nODForcedPort != 0 ? nODForcedPort : od_control.com_port;
    ODComSetPort(hSerialPort, (uint8_t)nPort);
    if (od_control.com_address != 0) ODComSetPortAddress(hSerialPort, od_control.com_address);
    if (od_control.com_irq >= 1 && od_control.com_irq <= 14)
      ODComSetIRQ(hSerialPort, od_control.com_irq);
    ODComSetSpeed(hSerialPort,
                  (od_control.disable_flags & DIS_LOCKED_BPS) ? 0 : od_control.remote_bps);
    ODComSetRXBuf(hSerialPort, od_control.com_rx_size ? od_control.com_rx_size : 256);
    ODComSetTXBuf(hSerialPort, od_control.com_tx_size ? od_control.com_tx_size : 3072);
    if (ODComOpen(hSerialPort) != kODRCSuccess)
      ODInitEnd("Unable to access serial port, cannot continue.\n");
  }
  ODComSetDTR(hSerialPort, 1);
  int nMethod = 0;
  ODComGetMethod(hSerialPort, &nMethod);
  if (nMethod < 1 || nMethod > 6) ODInitEnd("No method of accessing serial port, cannot continue.\n");
  od_control.com_method = (uint8_t)nMethod;
}

/* The local window's buffer, and in a remote session the model of the caller's screen. */
static void ODInitLocalScreen(void) {
  int bOk = ODScrnInitialize();
  if (bOk && od_control.remote_bps != 0) {
    int nWidth = od_control.user_screen_cols > 80 ? od_control.user_screen_cols : 80;
    int nHeight = od_control.user_screen_rows > 23 ? od_control.user_screen_rows : 23;
    ODSessionScreenInitialize(nWidth, nHeight);
  }
  if (!bOk) {
    od_control.error_code = ERR_GENERALFAILURE;
    ODInitEnd("Unable to initialize the DoorKit local display.");
  }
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

  if (ODSyncSessionInitialize() != 0) {
    od_control.error_code = ERR_GENERALFAILURE;
    ODInitError("Unable to initialize DoorKit synchronization.");
    return;
  }
  bODInitialized = 1;
  eODLifecycleState = kODLifecycleStarting;
  ODSessionTimeInitialize();
  ODInitApplyTextDefaults();

  if (od_control.remote_bps != 0) nODForcedSpeed = od_control.remote_bps;
  if (od_control.com_port != 0) nODForcedPort = od_control.com_port;
  nODStartTime = time(nullptr);

  ODInitNodeNumber();
  ODInitTerminalDefaults();

  if (hODInputQueue == nullptr &&
      ODInQueueAlloc(&hODInputQueue, od_control.input_queue_size ? od_control.input_queue_size : 256) !=
          kODQSuccess)
    ODInitEnd(szNoMemory);
  od_control.remote_keyboard_on = 1;

  ODInitWithoutDropFile();
  ODInitSessionDefaults();
  ODInitDoorTimeLimit();
  if (od_control.sysop_name[0] == '\0')
    ODStringCopy(od_control.sysop_name, "Sysop", sizeof od_control.sysop_name);
  ODInitSpeed();

  if (od_control.remote_bps != 0) ODInitConnection();
  ODInitLocalScreen();
  if (od_control.user_rip) od_clr_scr();

  if (!ODKrnlInitialize()) {
    ODInitFailReturn("Unable to start the DoorKit kernel.");
    return;
  }
  if (od_control.connect_bps == 0) od_control.connect_bps = od_control.remote_bps;

  eODLifecycleState = kODLifecycleRunning;
  if (bODExitRequestedDuringInitialization) {
    bODExitRequestedDuringInitialization = 0;
    od_exit(nODPendingExitErrorLevel, bODPendingExitTermCall);
  }
}

/* Seconds since 1970 at session start, for the elapsed-time count at exit. */
time_t ODInitStartTime(void) { return nODStartTime; }
