// What the request tests expect from the platform's HTTPS library.
#pragma once

#include <cstdint>

// The error hx_last_error holds after a connection to a closed port was refused.
uint32_t hub_refused_error(void);

// Whether the time-outs cover a TLS handshake the peer never answers. Wine's WinHTTP waits for it
// without limit (Windows itself applies the send and receive time-outs).
int hub_handshake_times_out(void);

// The error hx_last_error holds after a receive time-out.
uint32_t hub_timeout_error(void);

// Whether the receive time-out ends the wait for a reply the hub is slow to send. Wine's WinHTTP
// ignores it there (Windows itself applies it).
int hub_receive_times_out(void);
