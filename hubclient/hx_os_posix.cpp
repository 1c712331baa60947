// hx_os_posix.cpp - the shared operating-system services on Linux: fsync + rename + fsync of the
// directory, O_EXCL creation and copies, explicit_bzero, getrandom, /proc/self/exe, a double fork
// for detached starts and posix_spawn + waitpid for the waited ones.
#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hx_os.h"

extern char **environ;

/* fsync the temporary file, rename it over path, fsync the directory holding path. */
int hx_os_replace(const char *temporary, const char *path) {
  int fd = open(temporary, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return HX_OS_REPLACE_FAILED;
  int synced = fsync(fd) == 0;
  close(fd);
  if (!synced || rename(temporary, path) != 0) return HX_OS_REPLACE_FAILED;
  char directory[260];
  const char *slash = strrchr(path, '/');
  if (slash) snprintf(directory, sizeof directory, "%.*s", (int)(slash - path + (slash == path)), path);
  else snprintf(directory, sizeof directory, ".");
  int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return HX_OS_REPLACED_UNSYNCED;
  int flushed = fsync(dir) == 0;
  close(dir);
  return flushed ? HX_OS_REPLACED : HX_OS_REPLACED_UNSYNCED;
}

/* A left-over temporary file keeps its old mode through O_TRUNC, so the mode is set again. */
FILE *hx_os_create_temporary(const char *temporary, int owner_only) {
  mode_t mode = owner_only ? 0600 : 0644;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return nullptr;
  if (owner_only && fchmod(fd, mode) != 0) {
    close(fd);
    return nullptr;
  }
  FILE *f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

/* Writes all bytes, retrying short writes and interruptions. */
static int write_all(int fd, const char *data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

int hx_os_create_new(const char *path, const char *data, size_t length) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return HX_OS_CREATE_FAILED;
  int ok = write_all(fd, data, length) && fsync(fd) == 0;
  if (close(fd) != 0) ok = 0;
  return ok ? HX_OS_CREATED : HX_OS_WRITE_FAILED;
}

/* Everything left in fd_in appended to fd_out; 1 on success. */
static int copy_all(int fd_in, int fd_out) {
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd_in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) return 1;
    if (!write_all(fd_out, buffer, static_cast<size_t>(got))) return 0;
  }
}

/*
** The copy is made under "<dest>.partial" and linked to dest only when complete: link refuses an
** existing name, and a run killed half way leaves the partial file, never a short copy under the
** backup's own name. A partial file left by such a run is emptied and used again.
*/
int hx_os_copy_new(const char *source, const char *dest, int owner_only) {
  char partial[4096];
  if (snprintf(partial, sizeof partial, "%s.partial", dest) >= (int)sizeof partial) return HX_OS_COPY_FAILED;
  int fd_in = open(source, O_RDONLY | O_CLOEXEC);
  if (fd_in < 0) return HX_OS_COPY_FAILED;
  mode_t mode = owner_only ? 0600 : 0644;
  int fd_out = open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd_out < 0) {
    close(fd_in);
    return HX_OS_COPY_FAILED;
  }
  int ok = fchmod(fd_out, mode) == 0 && copy_all(fd_in, fd_out) && fsync(fd_out) == 0;
  if (close(fd_out) != 0) ok = 0;
  close(fd_in);
  int result = HX_OS_COPY_FAILED;
  if (ok) {
    if (link(partial, dest) == 0) result = HX_OS_COPIED;
    else if (errno == EEXIST) result = HX_OS_COPY_TAKEN;
  }
  unlink(partial);
  return result;
}

void hx_os_wipe(void *data, size_t size) { explicit_bzero(data, size); }

int hx_os_random(unsigned char *bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    done += (size_t)got;
  }
  return 1;
}

unsigned long hx_os_process_id(void) { return (unsigned long)getpid(); }

/*
** argv[0] and the directory the program was started in, kept by the entry; copies of their own
** length (a door starts once per caller, so its private memory counts). Null until noted.
*/
enum { kInvokedNameLongest = 4095 };
static char *invoked_name;
static char *start_directory;

void hx_os_note_invocation(const char *argv0) {
  free(invoked_name);
  free(start_directory);
  invoked_name = start_directory = nullptr;
  if (argv0 == nullptr || strlen(argv0) > kInvokedNameLongest) return;
  start_directory = getcwd(nullptr, 0);
  if (start_directory != nullptr) invoked_name = strdup(argv0);
}

/* 1 when path leads (through any links) to the binary that is running. */
static int is_running_binary(const char *path) {
  struct stat self, candidate;
  if (stat("/proc/self/exe", &self) != 0 || stat(path, &candidate) != 0) return 0;
  return self.st_dev == candidate.st_dev && self.st_ino == candidate.st_ino;
}

/* dir and name joined into path, dir made absolute against the start directory; 1 when that is
** the running binary. */
static int join_absolute(const char *dir, size_t dir_length, const char *name, char *path, size_t size) {
  int length;
  if (dir_length == 0)
    length = snprintf(path, size, "%s/%s", start_directory, name);
  else if (dir[0] == '/')
    length = snprintf(path, size, "%.*s/%s", (int)dir_length, dir, name);
  else
    length = snprintf(path, size, "%s/%.*s/%s", start_directory, (int)dir_length, dir, name);
  return length > 0 && (size_t)length < size && is_running_binary(path);
}

/* A bare name was found through PATH, as a shell or execvp finds it. */
static int search_path(const char *name, char *path, size_t size) {
  const char *list = getenv("PATH");
  if (list == nullptr) return 0;
  for (const char *p = list;; ++p) {
    const char *end = strchr(p, ':');
    size_t dir_length = end ? (size_t)(end - p) : strlen(p);
    if (join_absolute(p, dir_length, name, path, size)) return 1;
    if (end == nullptr) return 0;
    p = end;
  }
}

/*
** The path the program was started by, made absolute but with no link resolved: one binary linked
** into several BBS game directories keeps each BBS's data beside its own link. When argv[0] does not
** lead to the running binary, the binary's real location.
*/
int hx_os_program_path(char *path, size_t size) {
  if (size < 2) return 0;
  const char *name = invoked_name;
  if (name != nullptr && name[0] != '\0') {
    if (name[0] == '/') {
      if (strlen(name) < size && is_running_binary(name)) {
        strcpy(path, name);
        return 1;
      }
    } else if (strchr(name, '/') != nullptr ? join_absolute("", 0, name, path, size)
                                           : search_path(name, path, size)) {
      return 1;
    }
  }
  ssize_t n = readlink("/proc/self/exe", path, size - 1);
  if (n <= 0 || (size_t)n >= size - 1) return 0;
  path[n] = '\0';
  return 1;
}

/* The highest descriptor number that can be open, found before forking (sysconf may lock). */
static int highest_descriptor(void) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536)
    return 65535;
  return (int)limit.rlim_cur - 1;
}

/*
** Closes every descriptor above the standard streams, whatever opened it (the caller's socket, a
** library's connection, a log): the program may outlive the visit, and a descriptor it held would
** keep the caller's line up after the BBS hangs up. Only async-signal-safe calls: the game has threads.
*/
static void close_inherited(int highest) {
  if (close_range(3, ~0U, 0) == 0) return;
  for (int fd = 3; fd <= highest; fd++) close(fd);
}

/* In the grandchild: a session of its own, standard streams on /dev/null, nothing else, then the program. */
[[noreturn]] static void exec_detached(const char *program, int highest) {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) close(null_fd);
  }
  close_inherited(highest);
  char *const args[] = {const_cast<char *>(program), nullptr};
  execv(program, args);
  _exit(127);
}

/*
** Double fork: the intermediate child exits at once and is reaped here, so the program runs on
** without a parent that must wait for it and no zombie stays.
*/
int hx_os_start_detached(const char *program) {
  if (access(program, X_OK) != 0) return 0;
  int highest = highest_descriptor();
  pid_t child = fork();
  if (child < 0) return 0;
  if (child == 0) {
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) exec_detached(program, highest);
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int hx_os_run_wait(const char *program, const char *const *args, int count, int *exit_code) {
  char *argv[16];
  if (count < 0 || count + 2 > (int)(sizeof argv / sizeof argv[0])) return 0;
  argv[0] = const_cast<char *>(program);
  for (int i = 0; i < count; ++i) argv[i + 1] = const_cast<char *>(args[i]);
  argv[count + 1] = nullptr;
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 0;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  *exit_code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  return 1;
}
