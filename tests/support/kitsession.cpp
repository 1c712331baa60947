/*
 * Brings the door kit up inside the test process and keeps the caller's end of the line for the
 * test. A socket start opens a pair, presets the caller fields in the global od_control, writes a
 * drop file into a fresh directory and points drop_file_path at it; od_init must come after all of
 * this, because it works from those presets. The caller's end stays in sPeer, which the read and
 * discard helpers use after flushing the door's gathered output. The file and directory helpers
 * need no session.
 */
#include "kitsession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "ODCom.h"
#include "ODKit.h"
#include "doorkit.h"

static tTestSocket sPeer = 0;

// Gives od_control a known caller before od_init. A local session gets no drop file here, so these
// values are its only source for the name, the 60 minutes and ANSI.
static void ClearCallerFields(void) {
  od_control.user_ansi = 1;
  od_control.user_avatar = 0;
  od_control.user_rip = 0;
  strcpy(od_control.user_name, "Test Caller");
  od_control.user_time_left = 60;
}

/* Directories made by TestKitTempDir, removed when the process ends normally. */
static std::vector<std::string> *pMadeDirs = nullptr;

// The error_code form keeps remove_all from throwing while the process ends, and a directory that
// cannot be removed does not stop the rest. One that is already gone counts as no error.
static void RemoveMadeDirs(void) {
  std::error_code ec;
  for (const std::string &dir : *pMadeDirs) std::filesystem::remove_all(dir, ec);
}

std::string TestKitTempDir(void) {
  namespace fs = std::filesystem;
  if (pMadeDirs == nullptr) {
    // Allocated on the first call and not deleted, so the list still exists when the exit handler
    // reads it, whatever order static objects are destroyed in. The handler is registered in the
    // same branch, hence once.
    pMadeDirs = new std::vector<std::string>;
    TestKitAtProcessEnd(RemoveMadeDirs);
  }
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) return "";
  std::random_device device;
  // The clock is mixed into the seed so that two processes are likely to draw different names even
  // where random_device repeats itself.
  std::mt19937_64 random(device() ^ (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count());
  for (int nTry = 0; nTry < 100; ++nTry) {
    fs::path dir = base / ("hollox-kit-" + std::to_string(random() % 1000000000ULL));
    // create_directory returns false without an error when the directory already exists, so a name
    // in use leads to another draw. Only a directory made by this very call is returned and noted
    // for removal.
    if (fs::create_directory(dir, ec) && !ec) {
      pMadeDirs->push_back(dir.string());
      return dir.string();
    }
  }
  return "";
}

int TestKitWriteFile(const std::string &path, const std::string &bytes) {
  FILE *pFile = fopen(path.c_str(), "wb");
  if (pFile == nullptr) return 0;
  size_t nWritten = fwrite(bytes.data(), 1, bytes.size(), pFile);
  // fclose stands first so the file is closed even after a short write; it also reports buffered
  // bytes that could not be written out.
  return fclose(pFile) == 0 && nWritten == bytes.size();
}

/* Reads a whole file in the given fopen mode; false when it cannot be opened. */
static bool ReadWhole(const std::string &path, const char *pszMode, std::string *pText) {
  FILE *pFile = fopen(path.c_str(), pszMode);
  if (pFile == nullptr) return false;
  char achBuffer[4096];
  size_t nGot;
  while ((nGot = fread(achBuffer, 1, sizeof achBuffer, pFile)) > 0) pText->append(achBuffer, nGot);
  fclose(pFile);
  return true;
}

// An empty file and one that cannot be opened both give "" here; TestKitReadText tells them apart.
std::string TestKitReadFile(const std::string &path) {
  std::string bytes;
  return ReadWhole(path, "rb", &bytes) ? bytes : "";
}

std::string TestKitReadText(const std::string &path) {
  std::string text;
  return ReadWhole(path, "r", &text) ? text : "(missing)";
}

// The limit counts the sleeps, not the clock, so the real wait can be somewhat longer. With
// nTimeoutMs 25 the path is looked for at 0, 10 and 20; with 0 it is still looked for once.
int TestKitWaitForFile(const std::string &path, int nTimeoutMs) {
  for (int nWaited = 0; nWaited <= nTimeoutMs; nWaited += 10) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

int TestKitPrepareSocketDropFile(tTestSocket door) {
  std::string dir = TestKitTempDir();
  if (dir.empty()) return 0;
  std::string path = (std::filesystem::path(dir) / "door32.sys").string();
  /* Comm type 1 with the -SOCKET option's com_use_socket: a plain socket, no telnet. */
  std::string text = "1\n" + std::to_string((unsigned long long)door) +
                     "\n38400\nHOLLOX test host\n1\nTest Caller\nTest Caller\n10\n60\n1\n1\n";
  if (!TestKitWriteFile(path, text)) return 0;
  /* A long temporary directory may not leave room for the file name; the search finds it there. */
  const std::string &named = path.size() < sizeof od_control.drop_file_path ? path : dir;
  // A name exactly as long as the array is refused too, since strcpy also writes the terminating
  // null.
  if (named.size() >= sizeof od_control.drop_file_path) return 0;
  strcpy(od_control.drop_file_path, named.c_str());
  od_control.com_use_socket = 1;
  return 1;
}

static tTestSocket sDoor = 0;

static int StartSocketSession(int bHostNoDelay) {
  tTestSocket door = 0;
  if (!TestSocketPairOpen(&door, &sPeer)) return 0;
  sDoor = door;
  if (bHostNoDelay && !TestSocketSetNoDelay(door, 1)) return 0;
  ClearCallerFields();
  if (!TestKitPrepareSocketDropFile(door)) return 0;
  od_init();
  /* DOOR32.SYS is not written back, so it can go as soon as it was read. */
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(od_control.drop_file_path).parent_path(), ec);
  return od_control.error_code == ERR_NONE && od_control_get() != nullptr;
}

int TestKitStartSocketSession(void) { return StartSocketSession(0); }

int TestKitStartSocketSessionHostNoDelay(void) { return StartSocketSession(1); }

tTestSocket TestKitDoorSocket(void) { return sDoor; }

// The placeholder stays in the text because the socket number is not known until the session start
// opens the pair and fills it in.
std::string TestKitDoor32Text(int nNode) {
  return "1\n{SOCKET}\n38400\nHOLLOX test host\n1\nTest Caller\nTest Caller\n10\n60\n1\n" +
         std::to_string(nNode) + "\n";
}

int TestKitStartSocketSessionFrom(const char *pszName, const std::string &text, std::string *pDir) {
  return TestKitStartSocketSessionFromFiles({{pszName, text}}, pDir);
}

int TestKitStartSocketSessionFromFiles(const std::vector<std::pair<std::string, std::string>> &files,
                                       std::string *pDir) {
  tTestSocket door = 0;
  if (!TestSocketPairOpen(&door, &sPeer)) return 0;
  ClearCallerFields();
  std::string dir = TestKitTempDir();
  if (dir.empty() || dir.size() >= sizeof od_control.drop_file_path) return 0;
  std::string socket = std::to_string((unsigned long long)door);
  for (const auto &file : files) {
    std::string bytes = file.second;
    // Searches from the start each time and ends because the digits put in cannot form the
    // placeholder again; 8 is the length of "{SOCKET}".
    for (size_t at; (at = bytes.find("{SOCKET}")) != std::string::npos;) bytes.replace(at, 8, socket);
    if (!TestKitWriteFile((std::filesystem::path(dir) / file.first).string(), bytes)) return 0;
  }
  strcpy(od_control.drop_file_path, dir.c_str());
  od_control.com_use_socket = 1;
  od_control.com_open_handle = (uint32_t)door;
  if (pDir != nullptr) *pDir = dir;
  od_init();
  return od_control.error_code == ERR_NONE && od_control_get() != nullptr;
}

int TestKitStartLocalSession(void) {
  ClearCallerFields();
  od_control.remote_bps = 0;
  od_control.force_local = 1;
  od_init();
  return od_control_get() != nullptr;
}

tTestSocket TestKitPeer(void) { return sPeer; }

void TestKitSetTerminal(tTestTerminal eKind) {
  // kTestPlain matches neither comparison, so both flags become 0.
  od_control.user_ansi = eKind == kTestAnsi;
  od_control.user_avatar = eKind == kTestAvatar;
  od_control.current_attribute = 0xFFFF;
  od_control.error_code = ERR_NONE;
}

/* The door's gathered output is on its way within milliseconds; a read by the caller takes it now. */
static void FlushDoorOutput(void) {
  // Without an open port there is nothing to flush, so the handle is tested first.
  if (hSerialPort != nullptr) (void)ODComFlush(hSerialPort);
}

std::string TestKitRead(void) {
  FlushDoorOutput();
  return TestSocketRead(sPeer, 50, 10);
}

void TestKitDiscard(void) {
  FlushDoorOutput();
  (void)TestSocketRead(sPeer, 5, 5);
}
