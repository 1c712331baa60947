// Files made by the hub, on POSIX: the umask decides the mode SQLite gives a new database and the
// -wal and -shm files it opens beside it, before anyone could change it afterwards.
#include "hub_private.h"

#include <sys/stat.h>

void hub_make_files_private(void) { umask(077); }
