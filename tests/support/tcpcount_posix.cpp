/* Linux's TCP_INFO; its newer counters are in the kernel's header, not the C library's. */
#include "tcpcount.h"

#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

long TestSocketDataSegmentsIn(tTestSocket s) {
  struct tcp_info info = {};
  socklen_t nLength = sizeof info;
  if (getsockopt((int)s, IPPROTO_TCP, TCP_INFO, &info, &nLength) != 0) return -1;
  if (nLength < offsetof(struct tcp_info, tcpi_data_segs_in) + sizeof info.tcpi_data_segs_in) return -1;
  return (long)info.tcpi_data_segs_in;
}
