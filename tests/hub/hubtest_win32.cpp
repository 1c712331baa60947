// The WinHTTP build reports WinHTTP's errors; the tests run it under Wine, whose WinHTTP applies
// neither time-out to a peer that stays silent.
#include <windows.h>
#include <winhttp.h>

#include "hubtest.h"

uint32_t hub_refused_error(void) { return ERROR_WINHTTP_CANNOT_CONNECT; }
uint32_t hub_timeout_error(void) { return ERROR_WINHTTP_TIMEOUT; }
int hub_handshake_times_out(void) { return 0; }
int hub_receive_times_out(void) { return 0; }
