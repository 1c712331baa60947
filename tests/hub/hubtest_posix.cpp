// The libcurl build reports its curl codes and applies every time-out itself.
#include <curl/curl.h>

#include "hubtest.h"

uint32_t hub_refused_error(void) { return CURLE_COULDNT_CONNECT; }
uint32_t hub_timeout_error(void) { return CURLE_OPERATION_TIMEDOUT; }
int hub_handshake_times_out(void) { return 1; }
int hub_receive_times_out(void) { return 1; }
