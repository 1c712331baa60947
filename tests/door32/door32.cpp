/*
** door32.cpp - a DOOR32.DLL for tests. DoorInitialize connects to 127.0.0.1 on the port named by
** HOLLOX_DOOR32_PORT; a reader thread fills a locked buffer from the connection and keeps the
** available event set while anything is buffered, and sets the offline event when the peer
** closes. Writes go straight to the socket. One connection per process.
*/
#include <winsock2.h>

#include <cstdlib>

/* Received bytes not yet read by the door; the reader waits while it is full. */
static const DWORD kBufferSize = 65536;
static BYTE g_abtBuffer[kBufferSize];
static DWORD g_nStart;
static DWORD g_nCount;

static CRITICAL_SECTION g_Lock;
static SOCKET g_Socket = INVALID_SOCKET;
static HANDLE g_hAvailable;
static HANDLE g_hOffline;
static HANDLE g_hReader;
static volatile LONG g_bStopping;

/* How often the reader looks whether DoorShutdown wants it to stop. */
static const int kStopCheckMs = 20;
static int g_bOpen;

/* Appends received bytes to the buffer, as many as fit. Returns how many were taken. */
static DWORD BufferPut(const BYTE *pbtData, DWORD nSize) {
  EnterCriticalSection(&g_Lock);
  DWORD nTaken = 0;
  while (nTaken < nSize && g_nCount < kBufferSize) {
    g_abtBuffer[(g_nStart + g_nCount) % kBufferSize] = pbtData[nTaken++];
    g_nCount++;
  }
  if (g_nCount > 0) SetEvent(g_hAvailable);
  LeaveCriticalSection(&g_Lock);
  return nTaken;
}

/* 1 when the socket has something to receive within nMs: data, or the peer's close. */
static int WaitReadable(int nMs) {
  fd_set Set;
  FD_ZERO(&Set);
  FD_SET(g_Socket, &Set);
  struct timeval Timeout = {0, nMs * 1000};
  return select(0, &Set, nullptr, nullptr, &Timeout) != 0;
}

/*
** Receives until the peer closes or the connection fails, then reports the line offline. Under Wine
** shutdown does not wake a blocked recv, so the thread waits in short selects and looks for
** DoorShutdown between them.
*/
static DWORD WINAPI ReaderThread(LPVOID pParameter) {
  (void)pParameter;
  BYTE abtChunk[4096];
  while (!g_bStopping) {
    if (!WaitReadable(kStopCheckMs)) continue;
    int nReceived = recv(g_Socket, (char *)abtChunk, (int)sizeof abtChunk, 0);
    if (nReceived <= 0) break;
    DWORD nDone = 0;
    while (nDone < (DWORD)nReceived && !g_bStopping) {
      DWORD nTaken = BufferPut(abtChunk + nDone, (DWORD)nReceived - nDone);
      nDone += nTaken;
      if (nTaken == 0) Sleep(1);
    }
  }
  SetEvent(g_hOffline);
  return 0;
}

/* The port to connect to, from the environment; 0 when unset or not a port number. */
static unsigned short PortFromEnvironment(void) {
  char szValue[16];
  DWORD nLength = GetEnvironmentVariableA("HOLLOX_DOOR32_PORT", szValue, sizeof szValue);
  if (nLength == 0 || nLength >= sizeof szValue) return 0;
  char *pszEnd = nullptr;
  long nPort = strtol(szValue, &pszEnd, 10);
  if (*pszEnd != '\0' || nPort <= 0 || nPort > 65535) return 0;
  return (unsigned short)nPort;
}

/* A connected socket to the test's listener, or INVALID_SOCKET. */
static SOCKET Connect(unsigned short nPort) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  struct sockaddr_in Address;
  ZeroMemory(&Address, sizeof Address);
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Address.sin_port = htons(nPort);
  if (connect(s, (struct sockaddr *)&Address, sizeof Address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

/* Undoes whatever DoorInitialize got done, in reverse order. */
static void Release(void) {
  if (g_Socket != INVALID_SOCKET) shutdown(g_Socket, SD_BOTH);
  InterlockedExchange(&g_bStopping, 1);
  if (g_hReader != nullptr) {
    WaitForSingleObject(g_hReader, INFINITE);
    CloseHandle(g_hReader);
    g_hReader = nullptr;
  }
  if (g_Socket != INVALID_SOCKET) closesocket(g_Socket);
  g_Socket = INVALID_SOCKET;
  if (g_hAvailable != nullptr) CloseHandle(g_hAvailable);
  if (g_hOffline != nullptr) CloseHandle(g_hOffline);
  g_hAvailable = g_hOffline = nullptr;
  DeleteCriticalSection(&g_Lock);
  WSACleanup();
}

extern "C" {

BOOL WINAPI DoorInitialize(void) {
  if (g_bOpen) return FALSE;
  unsigned short nPort = PortFromEnvironment();
  if (nPort == 0) return FALSE;
  WSADATA Data;
  if (WSAStartup(MAKEWORD(2, 2), &Data) != 0) return FALSE;
  InitializeCriticalSection(&g_Lock);
  g_nStart = g_nCount = 0;
  g_bStopping = 0;

  g_hAvailable = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_hOffline = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_Socket = Connect(nPort);
  if (g_hAvailable != nullptr && g_hOffline != nullptr && g_Socket != INVALID_SOCKET) {
    g_hReader = CreateThread(nullptr, 0, ReaderThread, nullptr, 0, nullptr);
  }
  if (g_hReader == nullptr) {
    Release();
    return FALSE;
  }
  g_bOpen = 1;
  return TRUE;
}

BOOL WINAPI DoorShutdown(void) {
  if (!g_bOpen) return FALSE;
  Release();
  g_bOpen = 0;
  return TRUE;
}

BOOL WINAPI DoorWrite(const BYTE *pbtBuffer, DWORD nSize) {
  if (!g_bOpen) return FALSE;
  while (nSize > 0) {
    int nSent = send(g_Socket, (const char *)pbtBuffer, nSize > 0x10000 ? 0x10000 : (int)nSize, 0);
    if (nSent <= 0) return FALSE;
    pbtBuffer += nSent;
    nSize -= (DWORD)nSent;
  }
  return TRUE;
}

DWORD WINAPI DoorRead(BYTE *pbtBuffer, DWORD nSize) {
  if (!g_bOpen) return 0;
  EnterCriticalSection(&g_Lock);
  DWORD nRead = 0;
  while (nRead < nSize && g_nCount > 0) {
    pbtBuffer[nRead++] = g_abtBuffer[g_nStart];
    g_nStart = (g_nStart + 1) % kBufferSize;
    g_nCount--;
  }
  if (g_nCount == 0) ResetEvent(g_hAvailable);
  LeaveCriticalSection(&g_Lock);
  return nRead;
}

HANDLE WINAPI DoorGetAvailableEventHandle(void) { return g_hAvailable; }

HANDLE WINAPI DoorGetOfflineEventHandle(void) { return g_hOffline; }

}
