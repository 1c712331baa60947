/*
** chat_random.cpp - identifiers printed from the system's random bytes.
*/
#include "chat_random.h"

#include <cstdio>

#include "hx_os.h"

int chat_make_id(char szId[33]) {
  unsigned char abBytes[16];
  if (!hx_os_random(abBytes, sizeof abBytes)) return 0;
  for (int i = 0; i < 16; ++i) snprintf(szId + 2 * i, 3, "%02x", abBytes[i]);
  return 1;
}
