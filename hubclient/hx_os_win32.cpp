// hx_os_win32.cpp - the shared operating-system services on Windows: MoveFileExA replacing with
// write-through, CreateFileA CREATE_NEW + FlushFileBuffers, a copy moved into place without overwriting,
// SecureZeroMemory, CryptGenRandom, GetModuleFileNameA and CreateProcessA.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

#include "hx_os.h"

/* MoveFileExA returns only after the move is flushed to disk. */
int hx_os_replace(const char *temporary, const char *path) {
  return MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? HX_OS_REPLACED
                                                                                         : HX_OS_REPLACE_FAILED;
}

/* The file takes the game directory's access rules, as chat.json does. */
FILE *hx_os_create_temporary(const char *temporary, int) { return fopen(temporary, "wb"); }

int hx_os_create_new(const char *path, const char *data, size_t length) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HX_OS_CREATE_FAILED;
  DWORD written = 0;
  BOOL ok = WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr) && written == length &&
            FlushFileBuffers(file);
  CloseHandle(file);
  return ok ? HX_OS_CREATED : HX_OS_WRITE_FAILED;
}

/*
** The copy is made under "<dest>.partial" and moved to dest only when complete, without replacing
** anything there: a run killed half way never leaves a short copy under the backup's own name.
*/
int hx_os_copy_new(const char *source, const char *dest, int) {
  char partial[MAX_PATH];
  if (snprintf(partial, sizeof partial, "%s.partial", dest) >= (int)sizeof partial) return HX_OS_COPY_FAILED;
  if (!CopyFileA(source, partial, FALSE)) return HX_OS_COPY_FAILED;
  if (MoveFileExA(partial, dest, MOVEFILE_WRITE_THROUGH)) return HX_OS_COPIED;
  DWORD error = GetLastError();
  DeleteFileA(partial);
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? HX_OS_COPY_TAKEN : HX_OS_COPY_FAILED;
}

void hx_os_wipe(void *data, size_t size) { SecureZeroMemory(data, size); }

/* A verify-only AES provider: no key container is touched. */
int hx_os_random(unsigned char *bytes, size_t size) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
  BOOL ok = CryptGenRandom(provider, (DWORD)size, bytes);
  CryptReleaseContext(provider, 0);
  return ok ? 1 : 0;
}

unsigned long hx_os_process_id(void) { return (unsigned long)GetCurrentProcessId(); }

/* Windows knows its module's path; nothing to keep. */
void hx_os_note_invocation(const char *) {}

int hx_os_program_path(char *path, size_t size) {
  DWORD n = GetModuleFileNameA(nullptr, path, (DWORD)size);
  return n >= 1 && n < size;
}

/* Fire and forget: no window, detached, handles not inherited, never waited for. */
int hx_os_start_detached(const char *program) {
  char command[MAX_PATH];
  if (strlen(program) >= sizeof command) return 0;
  strcpy(command, program);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process))
    return 0;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return 1;
}

/* The command line: the program and each argument between double quotes, one blank apart. */
static int quoted_command(char *command, size_t size, const char *program, const char *const *args, int count) {
  int length = snprintf(command, size, "\"%s\"", program);
  for (int i = 0; i < count && length >= 0 && (size_t)length < size; ++i) {
    int more = snprintf(command + length, size - (size_t)length, " \"%s\"", args[i]);
    length = more < 0 ? -1 : length + more;
  }
  return length >= 0 && (size_t)length < size;
}

int hx_os_run_wait(const char *program, const char *const *args, int count, int *exit_code) {
  char command[2048];
  if (!quoted_command(command, sizeof command, program, args, count)) return 0;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process))
    return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process.hProcess, &code)) code = 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  *exit_code = static_cast<int>(code);
  return 1;
}
