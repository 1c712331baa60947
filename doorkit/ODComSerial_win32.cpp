/*
** ODComSerial_win32.cpp - the serial transport's calls on Windows: "\\.\COM<n>" through the
** communications API.
*/
#include "ODComSerialPlat.h"

#include <windows.h>

#include <cstdio>

/* The port's settings block, changed only where the layer was asked to change something. */
static void ApplySettings(DCB *pDCB, const tODComSerialSettings *pSettings) {
  if (pSettings->nSpeed != 0) pDCB->BaudRate = pSettings->nSpeed;

  if (pSettings->btFlowControl != 128) {
    if (pSettings->btFlowControl & 2) {
      pDCB->fOutxCtsFlow = TRUE;
      pDCB->fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else {
      pDCB->fOutxCtsFlow = FALSE;
      pDCB->fRtsControl = RTS_CONTROL_ENABLE;
    }
  }

  int nDataBits = 5 + (pSettings->btWordFormat & 3);
  pDCB->ByteSize = (BYTE)nDataBits;
  /* The driver refuses two stop bits with five data bits; one and a half is its nearest. */
  if (pSettings->btWordFormat & 4) {
    pDCB->StopBits = nDataBits == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  } else {
    pDCB->StopBits = ONESTOPBIT;
  }
  static const BYTE kParity[4] = {NOPARITY, ODDPARITY, MARKPARITY, EVENPARITY};
  pDCB->Parity = kParity[(pSettings->btWordFormat >> 3) & 3];
  pDCB->fParity = pDCB->Parity != NOPARITY;

  pDCB->fBinary = TRUE;
  pDCB->fDtrControl = DTR_CONTROL_ENABLE;
}

int ODComPlatSerialOpen(unsigned nPort, const tODComSerialSettings *pSettings, uintptr_t *phSerial) {
  char szName[32];
  snprintf(szName, sizeof szName, "\\\\.\\COM%u", nPort + 1);
  HANDLE hPort = CreateFileA(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hPort == INVALID_HANDLE_VALUE) return 0;

  DCB PortSettings;
  ZeroMemory(&PortSettings, sizeof PortSettings);
  PortSettings.DCBlength = sizeof PortSettings;
  BOOL bOk = SetupComm(hPort, pSettings->nReceiveBufferSize, pSettings->nTransmitBufferSize) &&
             GetCommState(hPort, &PortSettings);
  if (bOk) {
    ApplySettings(&PortSettings, pSettings);
    bOk = SetCommState(hPort, &PortSettings);
  }
  if (!bOk) {
    CloseHandle(hPort);
    return 0;
  }
  *phSerial = (uintptr_t)hPort;
  return 1;
}

void ODComPlatSerialClose(uintptr_t hSerial) { CloseHandle((HANDLE)hSerial); }

int ODComPlatSerialCarrier(uintptr_t hSerial, int *pbCarrier) {
  DWORD nStatus = 0;
  if (!GetCommModemStatus((HANDLE)hSerial, &nStatus)) return 0;
  *pbCarrier = (nStatus & MS_RLSD_ON) != 0;
  return 1;
}

int ODComPlatSerialSetDTR(uintptr_t hSerial, int bHigh) {
  return EscapeCommFunction((HANDLE)hSerial, bHigh ? SETDTR : CLRDTR) != 0;
}

/*
** MAXDWORD as the interval with no totals makes a read return at once with what is there; all zero
** makes it wait for the byte. Writes get no time-out: a send blocks until it is done.
*/
int ODComPlatSerialSetReadMode(uintptr_t hSerial, int bBlock) {
  COMMTIMEOUTS Timeouts;
  ZeroMemory(&Timeouts, sizeof Timeouts);
  if (!bBlock) Timeouts.ReadIntervalTimeout = MAXDWORD;
  return SetCommTimeouts((HANDLE)hSerial, &Timeouts) != 0;
}

/* The read time-outs already say whether to wait. */
int ODComPlatSerialRead(uintptr_t hSerial, int bWait, uint8_t *pbtByte, int *pnRead) {
  (void)bWait;
  *pnRead = 0;
  DWORD nRead = 0;
  if (!ReadFile((HANDLE)hSerial, pbtByte, 1, &nRead, nullptr)) return kComIOFailed;
  *pnRead = nRead == 1;
  return kComIODone;
}

int ODComPlatSerialWrite(uintptr_t hSerial, const uint8_t *pbtBuffer, size_t nSize) {
  DWORD nWritten = 0;
  if (WriteFile((HANDLE)hSerial, pbtBuffer, (DWORD)nSize, &nWritten, nullptr) && nWritten == nSize) return 1;
  /* A communications error stops all I/O on the port until it is cleared. */
  DWORD nErrors = 0;
  ClearCommError((HANDLE)hSerial, &nErrors, nullptr);
  return 0;
}

/* The driver's queue counts, from the port's status. */
static int QueueCounts(uintptr_t hSerial, int *pnIn, int *pnOut) {
  DWORD nErrors = 0;
  COMSTAT Status;
  ZeroMemory(&Status, sizeof Status);
  if (!ClearCommError((HANDLE)hSerial, &nErrors, &Status)) return 0;
  *pnIn = Status.cbInQue > 0x7FFFFFFFul ? 0x7FFFFFFF : (int)Status.cbInQue;
  *pnOut = Status.cbOutQue > 0x7FFFFFFFul ? 0x7FFFFFFF : (int)Status.cbOutQue;
  return 1;
}

int ODComPlatSerialOutbound(uintptr_t hSerial, int *pnWaiting) {
  int nIn = 0;
  return QueueCounts(hSerial, &nIn, pnWaiting);
}

int ODComPlatSerialInbound(uintptr_t hSerial, int *pnWaiting) {
  int nOut = 0;
  return QueueCounts(hSerial, pnWaiting, &nOut);
}

int ODComPlatSerialClearInbound(uintptr_t hSerial) {
  return PurgeComm((HANDLE)hSerial, PURGE_RXABORT | PURGE_RXCLEAR) != 0;
}

int ODComPlatSerialClearOutbound(uintptr_t hSerial) {
  return PurgeComm((HANDLE)hSerial, PURGE_TXABORT | PURGE_TXCLEAR) != 0;
}
