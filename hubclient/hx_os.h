// hx_os.h - the operating-system services the three programs share, one portable interface with
// one file per platform (hx_os_posix.cpp, hx_os_win32.cpp): durable replace, exclusive creation and
// copying, wiping a secret, random bytes, the process id, the program's path and starting programs.
//
// Each call reports its result as a value and never prints; callers turn failures into their own
// messages.
#pragma once

#include <cstddef>
#include <cstdio>

// Results of hx_os_replace.
enum { HX_OS_REPLACE_FAILED = 0, HX_OS_REPLACED = 1, HX_OS_REPLACED_UNSYNCED = 2 };

// Moves the finished temporary file over path so that the new text is on disk before it is seen
// (fsync, rename, fsync the directory / MoveFileExA replacing with write-through). The rename is the
// commit: HX_OS_REPLACED_UNSYNCED says it happened but the directory entry could not be flushed.
// HX_OS_REPLACE_FAILED leaves path with its old contents.
int hx_os_replace(const char *temporary, const char *path);

// Creates (or empties) a temporary file for writing; with owner_only set it is readable and
// writable by its owner only where the system has such modes. Null on failure.
FILE *hx_os_create_temporary(const char *temporary, int owner_only);

// Results of hx_os_create_new.
enum { HX_OS_CREATED = 0, HX_OS_CREATE_FAILED = 1, HX_OS_WRITE_FAILED = 2 };

// Creates path only if nothing is there, writes the bytes and flushes them to disk. A failure after
// the creation leaves the partial file in place.
int hx_os_create_new(const char *path, const char *data, size_t length);

// Results of hx_os_copy_new.
enum { HX_OS_COPIED = 1, HX_OS_COPY_TAKEN = 0, HX_OS_COPY_FAILED = -1 };

// Copies source to a destination that must not exist yet; HX_OS_COPY_TAKEN when it does. With
// owner_only the copy is readable by its owner only where the system has such modes. The copy
// appears under dest only once complete (it is made as "<dest>.partial" first), so a run killed part
// way never leaves a short copy there.
int hx_os_copy_new(const char *source, const char *dest, int owner_only);

// Overwrites size bytes with zeros in a way the optimiser cannot drop.
void hx_os_wipe(void *data, size_t size);

// size bytes from the system's cryptographic generator; 1 on success.
int hx_os_random(unsigned char *bytes, size_t size);

// This process's id.
unsigned long hx_os_process_id(void);

// Linux entry only: keeps argv[0] and the start directory for hx_os_program_path.
void hx_os_note_invocation(const char *argv0);
// The running program's full path, as it was started (on Linux a link to the binary stays a link,
// so the program's directory is the link's); 1 on success.
int hx_os_program_path(char *path, size_t size);

// Starts a program without arguments detached and hidden, never waited for; 1 when it started.
int hx_os_start_detached(const char *program);

// Starts program with count arguments and waits for it without a time limit. Returns 1 with its
// exit code (1 when that cannot be read), or 0 when it could not be started.
int hx_os_run_wait(const char *program, const char *const *args, int count, int *exit_code);
