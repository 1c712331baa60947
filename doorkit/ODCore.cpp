/*
** ODCore.cpp - the output core: the one send path to the caller, plain text output, colour and
** screen clearing.
**
** Every output call does two things: it sends what the caller's terminal understands and applies
** the same effect to the local copy of the screen (ODScrnOut*), so the SysOp's view, cursor
** questions and screen snapshots stay in step with what the caller sees. Bytes are sent exactly as
** given; line-end and character-set translation belong to the connection layer.
*/
#include "ODCore.h"

#include <cstring>

#include "ODCom.h"
#include "ODKit.h"
#include "ODKrnl.h"
#include "ODPlat.h"
#include "ODScrn.h"
#include "ODSync.h"
#include "doorkit.h"

char szODWorkString[1028];

/* PC colour index (0-7) to ANSI foreground code; the background code is 10 more. */
static constexpr uint8_t abtPCToANSIColorTable[8] = {30, 34, 32, 36, 31, 35, 33, 37};

/* While an SGR sequence is built: whether a parameter is already in it (the next needs a ";"). */
static int bAnyColorChangeYet = 0;

/* The attribute value meaning "not known". */
static constexpr uint16_t kAttribUnknown = 0xFFFF;

/* Attribute bits. */
static constexpr unsigned kAttribBright = 0x08;
static constexpr unsigned kAttribBlink = 0x80;

/* Longest SGR sequence: ESC [ 0;5;1;3x;4x m is 16 bytes. */
enum { kSGRSize = 24 };

/* The caller's terminal kind for colour and cursor work; AVATAR wins over ANSI. */
enum tODTerminal { kODTermPlain, kODTermAnsi, kODTermAvatar };

static tODTerminal ODCoreTerminal(void) {
  if (od_control.user_avatar) return kODTermAvatar;
  if (od_control.user_ansi) return kODTermAnsi;
  return kODTermPlain;
}

/* ---- the send path ---- */

/*
** Sends a buffer on the caller's connection with the API guard set aside for the duration of the
** send, so kit calls made from within the send count as outermost. A send that failed because the
** line is gone ends the session there (ODKrnlSendFailed), so the loss is never left for the program
** to meet first. Returns the connection layer's result; no connection is kODRCGeneralFailure.
*/
typedef int (*tODComSend)(tPortHandle hPort, const uint8_t *pbtBuffer, int nSize);

static int ODCoreSendRemoteWith(tODComSend pfSend, const uint8_t *pbtBuffer, int nSize) {
  if (hSerialPort == nullptr) return kODRCGeneralFailure;
  int nLevel = ODSyncAPIRelease();
  int nResult = pfSend(hSerialPort, pbtBuffer, nSize);
  ODSyncAPIReacquire(nLevel);
  if (nResult != kODRCSuccess) ODKrnlSendFailed();
  return nResult;
}

int ODCoreSendRemoteBuffer(const uint8_t *pbtBuffer, int nSize) {
  return ODCoreSendRemoteWith(ODComSendBuffer, pbtBuffer, nSize);
}

/* The same for one byte. */
int ODCoreSendRemoteByte(uint8_t btToSend) {
  if (hSerialPort == nullptr) return kODRCGeneralFailure;
  int nLevel = ODSyncAPIRelease();
  int nResult = ODComSendByte(hSerialPort, btToSend);
  ODSyncAPIReacquire(nLevel);
  if (nResult != kODRCSuccess) ODKrnlSendFailed();
  return nResult;
}

/*
** Sends only when the session is remote; a local session sends nothing. The connection's result
** is not reported: a lost line has already ended the session in the send.
*/
void ODCoreSendIfRemote(const char *pchBuffer, int nSize) {
  if (nSize <= 0 || !ODKitIsRemote()) return;
  (void)ODCoreSendRemoteBuffer(reinterpret_cast<const uint8_t *>(pchBuffer), nSize);
}

/*
** What every output call does where it sends: a kernel pass first when its timer has run out
** (so a door that only writes still has its carrier and time watched), then the send.
*/
void ODCoreSendOutput(const char *pchBuffer, int nSize) {
  ODKrnlRunIfDue();
  ODCoreSendIfRemote(pchBuffer, nSize);
}

void ODCoreSendControlIfRemote(const char *pchBuffer, int nSize) {
  if (nSize <= 0 || !ODKitIsRemote()) return;
  (void)ODCoreSendRemoteWith(ODComSendControl, reinterpret_cast<const uint8_t *>(pchBuffer), nSize);
}

void ODCoreSendControlOutput(const char *pchBuffer, int nSize) {
  ODKrnlRunIfDue();
  ODCoreSendControlIfRemote(pchBuffer, nSize);
}

/* A flush in the shape of a send, so that it shares the send path's handling of its result. */
static int ODCoreFlushAsSend(tPortHandle hPort, const uint8_t *, int) { return ODComFlush(hPort); }

void ODCoreFlushRemote(void) {
  if (!ODKitIsRemote()) return;
  (void)ODCoreSendRemoteWith(ODCoreFlushAsSend, nullptr, 0);
}

/*
** Waits until the connection's outbound queue is empty, or nTimeoutMs has passed (negative: no
** limit). Returns at once in a local session, when the connection cannot tell, or once the kit is
** no longer initialised; runs the kernel while the session is running so carrier loss ends it.
*/
void ODWaitDrain(int32_t nTimeoutMs) {
  if (!ODKitIsRemote()) return;
  ODCoreFlushRemote();
  tODTimer Timeout = {0, 0};
  if (nTimeoutMs >= 0) ODTimerStart(&Timeout, (uint64_t)nTimeoutMs);
  for (;;) {
    int nOutbound = 0;
    if (hSerialPort == nullptr || ODComOutbound(hSerialPort, &nOutbound) != kODRCSuccess) return;
    if (nOutbound <= 0) return;
    od_sleep(0);
    if (!bODInitialized) return;
    if (eODLifecycleState == kODLifecycleRunning) od_kernel();
    if (nTimeoutMs >= 0 && ODTimerElapsed(&Timeout)) return;
  }
}

/* ---- text ---- */

/* Sends a zero-terminated string and shows it locally. A null string is error 3. */
void od_disp_str(const char *pszToDisplay) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (pszToDisplay == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  int nLength = (int)strlen(pszToDisplay);
  ODCoreSendOutput(pszToDisplay, nLength);
  ODScrnOutDisplayBuffer(pszToDisplay, nLength);
}

/*
** Sends nSize bytes as they stand and shows them locally only when bLocalEcho is set. A null
** buffer with a positive size is error 3.
*/
void od_disp(const char *pachBuffer, int nSize, int bLocalEcho) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (nSize <= 0) return;
  if (pachBuffer == nullptr) {
    od_control.error_code = ERR_PARAMETER;
    return;
  }
  ODCoreSendOutput(pachBuffer, nSize);
  if (bLocalEcho) ODScrnOutDisplayBuffer(pachBuffer, nSize);
}

/* Shows one character locally, sends it, and only then gives the kernel its turn. */
void od_putch(int chToDisplay) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  char ch = (char)chToDisplay;
  ODScrnOutDisplayChar(ch);
  if (ODKitIsRemote()) (void)ODCoreSendRemoteByte((uint8_t)ch);
  ODKrnlRunIfDue();
}

/*
** Shows and sends btTimes copies of chValue; an AVATAR caller gets the three-byte repeat code
** instead of the copies. A count of 0 does nothing.
*/
void od_repeat(char chValue, uint8_t btTimes) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (btTimes == 0) return;
  memset(szODWorkString, chValue, btTimes);
  szODWorkString[btTimes] = '\0';
  ODScrnOutDisplayBuffer(szODWorkString, btTimes);
  if (ODCoreTerminal() == kODTermAvatar) {
    /* The repeated character is shown and so converted; the code and its count are not. */
    const char chCode = 0x19, chCount = (char)btTimes;
    ODCoreSendControlOutput(&chCode, 1);
    ODCoreSendIfRemote(&chValue, 1);
    ODCoreSendControlIfRemote(&chCount, 1);
  } else {
    ODCoreSendOutput(szODWorkString, btTimes);
  }
}

/* ---- colour ---- */

/* Appends one decimal SGR parameter, with a ";" before every one but the first. */
static void ODAddToSGR(char *pszSequence, unsigned nParameter) {
  char *pch = pszSequence + strlen(pszSequence);
  if (bAnyColorChangeYet) *pch++ = ';';
  if (nParameter >= 10) *pch++ = (char)('0' + nParameter / 10);
  *pch++ = (char)('0' + nParameter % 10);
  *pch = '\0';
  bAnyColorChangeYet = 1;
}

/*
** Builds the SGR sequence that takes an ANSI terminal from attribute nCurrent (kAttribUnknown when
** not known) to nNew into pszSequence (kSGRSize bytes). Blink and bright cannot be switched off in
** ANSI without a reset, so losing either forces one, as do an unknown colour and full_colour.
** Without a reset only what changed is sent. Returns the sequence length; 0 when nothing changed.
*/
static int ODCoreBuildSGR(char *pszSequence, unsigned nNew, unsigned nCurrent) {
  bool bReset = nCurrent == kAttribUnknown || od_control.full_colour;
  if (!bReset && (((nCurrent & kAttribBlink) && !(nNew & kAttribBlink)) ||
                  ((nCurrent & kAttribBright) && !(nNew & kAttribBright)))) {
    nCurrent = kAttribUnknown;
    bReset = true;
  }

  strcpy(pszSequence, "\x1b[");
  bAnyColorChangeYet = 0;
  if (bReset) {
    ODAddToSGR(pszSequence, 0);
    if (nNew & kAttribBlink) ODAddToSGR(pszSequence, 5);
    if (nNew & kAttribBright) ODAddToSGR(pszSequence, 1);
    ODAddToSGR(pszSequence, abtPCToANSIColorTable[nNew & 0x07]);
    ODAddToSGR(pszSequence, abtPCToANSIColorTable[(nNew >> 4) & 0x07] + 10u);
  } else {
    if ((nNew & kAttribBlink) && !(nCurrent & kAttribBlink)) ODAddToSGR(pszSequence, 5);
    if ((nNew & kAttribBright) && !(nCurrent & kAttribBright)) ODAddToSGR(pszSequence, 1);
    if ((nNew & 0x07) != (nCurrent & 0x07)) {
      ODAddToSGR(pszSequence, abtPCToANSIColorTable[nNew & 0x07]);
    }
    if ((nNew & 0x70) != (nCurrent & 0x70)) {
      ODAddToSGR(pszSequence, abtPCToANSIColorTable[(nNew >> 4) & 0x07] + 10u);
    }
  }
  if (!bAnyColorChangeYet) return 0;
  strcat(pszSequence, "m");
  return (int)strlen(pszSequence);
}

/*
** Makes nColour the current attribute: AVATAR 0x16 0x01 attr (suppressed when it is already the
** current one, unless full_colour), ANSI the shortest SGR sequence. -1 means no change. A plain
** caller gets error 2 and nothing changes.
*/
void od_set_attrib(int nColour) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (nColour == -1) return;

  switch (ODCoreTerminal()) {
    case kODTermAvatar: {
      if (nColour == (int)od_control.current_attribute && !od_control.full_colour) return;
      od_control.current_attribute = (uint16_t)nColour;
      ODScrnOutSetAttribute((uint8_t)nColour);
      const char achSequence[3] = {0x16, 0x01, (char)(uint8_t)nColour};
      ODCoreSendControlOutput(achSequence, 3);
      return;
    }
    case kODTermAnsi: {
      char szSequence[kSGRSize];
      int nLength = ODCoreBuildSGR(szSequence, (unsigned)nColour, od_control.current_attribute);
      if (nLength > 0) ODCoreSendOutput(szSequence, nLength);
      od_control.current_attribute = (uint16_t)nColour;
      ODScrnOutSetAttribute((uint8_t)nColour);
      return;
    }
    case kODTermPlain:
      od_control.error_code = ERR_NOGRAPHICS;
      return;
  }
}

/*
** The same as od_set_attrib with background * 16 + foreground. Refused once the session is past
** running; a combined value of -1 is ignored like od_set_attrib's.
*/
void od_set_color(int nForeground, int nBackground) {
  if (!ODSyncPublicCallAllowed()) return;
  /* Unsigned arithmetic so absurd arguments wrap instead of overflowing. */
  int nColour = (int)((unsigned)nBackground * 16u + (unsigned)nForeground);
  od_set_attrib(nColour);
}

/* ---- screen clear ---- */

/*
** Whether the caller wants screen clears: always_clear, the caller's own setting (user attribute
** bit value 2), or a drop file that cannot say (no extended information, not the custom kind).
*/
static bool ODCoreClearWanted(void) {
  enum { kDropFileCustom = 9, kUserWantsClear = 0x02 };
  if (od_control.always_clear) return true;
  if (od_control.user_attribute & kUserWantsClear) return true;
  return !od_control.drop_file_extended && od_control.drop_file_kind != kDropFileCustom;
}

/* Copies pszPart to pchOut at nAt (the caller sized pchOut); returns the new length. */
static int ODCoreAppend(char *pchOut, int nAt, const char *pszPart) {
  size_t nPart = strlen(pszPart);
  memcpy(pchOut + nAt, pszPart, nPart);
  return nAt + (int)nPart;
}

/*
** Clears the whole screen and homes the cursor on both sides, then re-sends the colour in force
** as a full reset, so what follows never depends on the terminal's own idea of the colour.
*/
void od_clr_scr(void) {
  ODAPIFrame frame;
  if (!frame.ok()) return;
  if (!ODCoreClearWanted()) return;

  static constexpr char szRIPReset[] = "!|*";
  static constexpr char szRIPWindowReset[] = "!|w0000270M12";
  static constexpr char szANSIClear[] = "\x1b[2J\x1b[1;1H";
  char achClear[sizeof szRIPReset + sizeof szRIPWindowReset + sizeof szANSIClear];
  int nLength = 0;
  if (od_control.user_rip) {
    nLength = ODCoreAppend(achClear, nLength, szRIPReset);
    if (!od_control.rip_no_reset) nLength = ODCoreAppend(achClear, nLength, szRIPWindowReset);
  }
  nLength = ODCoreAppend(achClear, nLength, ODCoreTerminal() == kODTermAnsi ? szANSIClear : "\x0c");
  ODCoreSendOutput(achClear, nLength);

  ODScrnOutClear();

  uint16_t nRemembered = od_control.current_attribute;
  od_control.current_attribute = kAttribUnknown;
  if (nRemembered != kAttribUnknown) od_set_attrib(nRemembered);
}
