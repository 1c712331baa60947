/*
** chat_random_win32.cpp - random bytes from CryptGenRandom on a verify-only AES provider.
*/
#include "chat_random.h"

#include <windows.h>
#include <wincrypt.h>

int chat_random_bytes(unsigned char *pBytes, size_t nSize) {
  HCRYPTPROV hProvider = 0;
  if (!CryptAcquireContextA(&hProvider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
  BOOL bOk = CryptGenRandom(hProvider, (DWORD)nSize, pBytes);
  CryptReleaseContext(hProvider, 0);
  return bOk ? 1 : 0;
}
