/* Windows keeps no per-socket segment count that Wine implements. */
#include "tcpcount.h"

long TestSocketDataSegmentsIn(tTestSocket) { return -1; }
