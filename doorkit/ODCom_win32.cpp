/*
** ODCom_win32.cpp - the connection layer's socket calls on Windows, in Winsock 1.1: select, recv,
** send, ioctlsocket, getsockopt/setsockopt and closesocket. The socket stays in the mode the BBS
** gave it (blocking), so each receive and send comes after a select that says it will not wait.
**
** Serial ports are "\\.\COM<n>" through the communications API; DOOR32.DLL is loaded at run time
** and its six entry points called through their real stdcall types.
*/
#include "ODComPlat.h"

#include <winsock.h>

#include <cstdio>

/*
** A blocking send that finds less room than it carries may wait for the peer to read (Wine does so
** for the part that did not fit). A writable socket always takes this much at once, so sending in
** such pieces keeps every stall inside the caller's one-second writability wait.
*/
static const size_t kSendPiece = 1024;

int ODComPlatStartup(void) {
  WSADATA WSAData;
  return WSAStartup(MAKEWORD(1, 1), &WSAData) == 0;
}

void ODComPlatCleanup(void) { WSACleanup(); }

int ODComPlatWait(uintptr_t hSocket, int bWrite, int64_t nMicroseconds) {
  SOCKET Socket = (SOCKET)hSocket;
  fd_set Set;
  FD_ZERO(&Set);
  FD_SET(Socket, &Set);

  struct timeval Timeout;
  struct timeval *pTimeout = nullptr;
  if (nMicroseconds >= 0) {
    Timeout.tv_sec = (long)(nMicroseconds / 1000000);
    Timeout.tv_usec = (long)(nMicroseconds % 1000000);
    pTimeout = &Timeout;
  }

  /* No exception set: out-of-band data would mark it ready while a plain recv still blocks. */
  int nResult = select(0, bWrite ? nullptr : &Set, bWrite ? &Set : nullptr, nullptr, pTimeout);
  if (nResult == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? kComWaitInterrupted : kComWaitFailed;
  return nResult == 0 ? kComWaitTimeout : kComWaitReady;
}

/* Sorts a Winsock error from recv or send into the layer's outcomes. */
static int ClassifyError(int nError) {
  if (nError == WSAEWOULDBLOCK) return kComIOWouldBlock;
  if (nError == WSAEINTR) return kComIOInterrupted;
  if (nError == WSAECONNRESET || nError == WSAECONNABORTED || nError == WSAESHUTDOWN) return kComIOClosed;
  return kComIOFailed;
}

int ODComPlatReceive(uintptr_t hSocket, uint8_t *pbtBuffer, int nSize, int bPeek, int *pnReceived) {
  *pnReceived = 0;
  int nResult = recv((SOCKET)hSocket, (char *)pbtBuffer, nSize, bPeek ? MSG_PEEK : 0);
  if (nResult == SOCKET_ERROR) return ClassifyError(WSAGetLastError());
  if (nResult == 0) return kComIOClosed;
  *pnReceived = nResult;
  return kComIODone;
}

int ODComPlatSend(uintptr_t hSocket, const uint8_t *pbtBuffer, size_t nSize, size_t *pnSent) {
  *pnSent = 0;
  if (nSize > kSendPiece) nSize = kSendPiece;
  int nResult = send((SOCKET)hSocket, (const char *)pbtBuffer, (int)nSize, 0);
  if (nResult == SOCKET_ERROR) return ClassifyError(WSAGetLastError());
  if (nResult == 0) return kComIOFailed;
  *pnSent = (size_t)nResult;
  return kComIODone;
}

int ODComPlatInbound(uintptr_t hSocket, int *pnWaiting) {
  u_long nWaiting = 0;
  if (ioctlsocket((SOCKET)hSocket, FIONREAD, &nWaiting) != 0) return 0;
  *pnWaiting = nWaiting > 0x7FFFFFFFul ? 0x7FFFFFFF : (int)nWaiting;
  return 1;
}

int ODComPlatGetNoDelay(uintptr_t hSocket, int *pnValue) {
  /* Winsock fills a BOOL-sized value, possibly only its first byte: start from zero. */
  int nValue = 0;
  int nLength = sizeof nValue;
  if (getsockopt((SOCKET)hSocket, IPPROTO_TCP, TCP_NODELAY, (char *)&nValue, &nLength) != 0) return 0;
  *pnValue = nLength == 1 ? (nValue & 0xFF) : nValue;
  return 1;
}

int ODComPlatSetNoDelay(uintptr_t hSocket, int nValue) {
  return setsockopt((SOCKET)hSocket, IPPROTO_TCP, TCP_NODELAY, (const char *)&nValue, sizeof nValue) == 0;
}

void ODComPlatCloseSocket(uintptr_t hSocket) { closesocket((SOCKET)hSocket); }

/* Nothing to do: every process the door and the game start is created without inherited handles. */
void ODComPlatKeepFromChildren(uintptr_t) {}

/* ------------------------------------------------------------------------------------------------
** Serial port.
*/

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

/* ------------------------------------------------------------------------------------------------
** DOOR32.DLL.
*/

typedef BOOL(WINAPI *tDoorInitialize)(void);
typedef BOOL(WINAPI *tDoorShutdown)(void);
typedef BOOL(WINAPI *tDoorWrite)(const BYTE *pbtBuffer, DWORD nSize);
typedef DWORD(WINAPI *tDoorRead)(BYTE *pbtBuffer, DWORD nSize);
typedef HANDLE(WINAPI *tDoorGetEventHandle)(void);

/* GetProcAddress's result kept in the generic type; the callers below convert it back. */
static tODComProc FindProc(HMODULE hModule, const char *pszName) {
  return reinterpret_cast<tODComProc>(reinterpret_cast<void *>(GetProcAddress(hModule, pszName)));
}

int ODComPlatDoor32Load(tODComDoor32 *pDoor32) {
  HMODULE hModule = LoadLibraryA("DOOR32.DLL");
  if (hModule == nullptr) return 0;
  pDoor32->hModule = (void *)hModule;
  pDoor32->pfInitialize = FindProc(hModule, "DoorInitialize");
  pDoor32->pfShutdown = FindProc(hModule, "DoorShutdown");
  pDoor32->pfWrite = FindProc(hModule, "DoorWrite");
  pDoor32->pfRead = FindProc(hModule, "DoorRead");
  pDoor32->pfGetAvailableEventHandle = FindProc(hModule, "DoorGetAvailableEventHandle");
  pDoor32->pfGetOfflineEventHandle = FindProc(hModule, "DoorGetOfflineEventHandle");
  if (pDoor32->pfInitialize && pDoor32->pfShutdown && pDoor32->pfWrite && pDoor32->pfRead &&
      pDoor32->pfGetAvailableEventHandle && pDoor32->pfGetOfflineEventHandle) {
    return 1;
  }
  ODComPlatDoor32Unload(pDoor32);
  return 0;
}

void ODComPlatDoor32Unload(tODComDoor32 *pDoor32) {
  if (pDoor32->hModule != nullptr) FreeLibrary((HMODULE)pDoor32->hModule);
  ZeroMemory(pDoor32, sizeof *pDoor32);
}

int ODComPlatDoor32Initialize(const tODComDoor32 *pDoor32) {
  return reinterpret_cast<tDoorInitialize>(pDoor32->pfInitialize)() != FALSE;
}

void ODComPlatDoor32Shutdown(const tODComDoor32 *pDoor32) {
  reinterpret_cast<tDoorShutdown>(pDoor32->pfShutdown)();
}

static HANDLE AvailableEvent(const tODComDoor32 *pDoor32) {
  return reinterpret_cast<tDoorGetEventHandle>(pDoor32->pfGetAvailableEventHandle)();
}

static HANDLE OfflineEvent(const tODComDoor32 *pDoor32) {
  return reinterpret_cast<tDoorGetEventHandle>(pDoor32->pfGetOfflineEventHandle)();
}

int ODComPlatDoor32Offline(const tODComDoor32 *pDoor32) {
  return WaitForSingleObject(OfflineEvent(pDoor32), 0) == WAIT_OBJECT_0;
}

/* The available event comes first, so data that is still buffered is read before the hang-up. */
int ODComPlatDoor32WaitAvailable(const tODComDoor32 *pDoor32, int nMilliseconds) {
  DWORD nTimeout = nMilliseconds < 0 ? INFINITE : (DWORD)nMilliseconds;
  DWORD nResult;
  if (nMilliseconds < 0) {
    HANDLE ahEvents[2] = {AvailableEvent(pDoor32), OfflineEvent(pDoor32)};
    nResult = WaitForMultipleObjects(2, ahEvents, FALSE, nTimeout);
    if (nResult == WAIT_OBJECT_0 + 1) return kComWaitFailed;
  } else {
    nResult = WaitForSingleObject(AvailableEvent(pDoor32), nTimeout);
  }
  if (nResult == WAIT_OBJECT_0) return kComWaitReady;
  return nResult == WAIT_TIMEOUT ? kComWaitTimeout : kComWaitFailed;
}

int ODComPlatDoor32Read(const tODComDoor32 *pDoor32, uint8_t *pbtBuffer, int nSize) {
  if (nSize <= 0) return 0;
  DWORD nRead = reinterpret_cast<tDoorRead>(pDoor32->pfRead)(pbtBuffer, (DWORD)nSize);
  return nRead > (DWORD)nSize ? nSize : (int)nRead;
}

int ODComPlatDoor32Write(const tODComDoor32 *pDoor32, const uint8_t *pbtBuffer, size_t nSize) {
  return reinterpret_cast<tDoorWrite>(pDoor32->pfWrite)(pbtBuffer, (DWORD)nSize) != FALSE;
}
