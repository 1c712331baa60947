// How much of the machine the hub may use.
#pragma once

// The cores this process may run on (its CPU affinity, as taskset or a container sets it); at least 1.
int hub_cpus_available(void);
