// The cores the hub may run on, from its affinity mask rather than the machine's core count: a hub
// pinned to one core runs best with one network thread.
#include <sched.h>

#include "hub_cpus.h"

int hub_cpus_available(void) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}
