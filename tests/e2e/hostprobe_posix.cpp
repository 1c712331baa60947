/*
** hostprobe_posix.cpp - a stand-in door for the host's own tests. It reports to the caller, over the
** socket named in its DOOR32.SYS, what it was handed:
**
**   handle <n> <socket|not-a-socket>     line 2 of the drop file and what that descriptor is
**   peer-port <n>                        the far end's port: the caller's own, if it is the right socket
**   node <n>                             line 11 of the drop file
**   inherited <fd...|none>               open descriptors besides 0, 1, 2 and the socket
**   stdin <target>                       where descriptor 0 leads
**   cwd <directory>
**   arg <i> [<text>]                     each argument, from 1
**   ready
**
** and then ends with the exit code the caller sends as one digit (98 when the caller hangs up).
**
**   hostprobe <drop file> [arguments...]
*/
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fdlist_posix.h"

/* Line nLine (from 1) of the file, without its line end. */
static std::string DropFileLine(const char *pszPath, int nLine) {
  FILE *pFile = fopen(pszPath, "rb");
  if (pFile == nullptr) return std::string();
  char szLine[256];
  std::string line;
  for (int i = 1; i <= nLine && fgets(szLine, sizeof szLine, pFile) != nullptr; ++i) line = szLine;
  fclose(pFile);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

/* The open descriptors other than 0-2, hSocket and the one reading the list. */
static std::string OtherDescriptors(int hSocket) {
  return DescriptorList([hSocket](int fd) { return fd == hSocket ? std::string() : std::to_string(fd); });
}

static std::string LinkTarget(const char *pszPath) {
  char szTarget[PATH_MAX];
  ssize_t n = readlink(pszPath, szTarget, sizeof szTarget - 1);
  if (n < 0) return "unknown";
  szTarget[n] = '\0';
  return szTarget;
}

static void Say(int hSocket, const std::string &line) {
  std::string text = line + "\r\n";
  (void)send(hSocket, text.data(), text.size(), MSG_NOSIGNAL);
}

int main(int argc, char **argv) {
  if (argc < 2) return 90;
  std::string handle = DropFileLine(argv[1], 2);
  if (handle.empty()) {
    fprintf(stderr, "hostprobe: cannot read %s\n", argv[1]);
    return 91;
  }
  int hSocket = atoi(handle.c_str());

  int nType = 0;
  socklen_t nLength = sizeof nType;
  int bSocket = getsockopt(hSocket, SOL_SOCKET, SO_TYPE, &nType, &nLength) == 0 && nType == SOCK_STREAM;
  struct sockaddr_in peer;
  socklen_t nPeerLength = sizeof peer;
  int nPeerPort = getpeername(hSocket, (struct sockaddr *)&peer, &nPeerLength) == 0 ? ntohs(peer.sin_port) : -1;
  char szCwd[PATH_MAX];
  if (getcwd(szCwd, sizeof szCwd) == nullptr) strcpy(szCwd, "unknown");

  Say(hSocket, "handle " + std::to_string(hSocket) + (bSocket ? " socket" : " not-a-socket"));
  Say(hSocket, "peer-port " + std::to_string(nPeerPort));
  Say(hSocket, "node " + DropFileLine(argv[1], 11));
  Say(hSocket, "inherited " + OtherDescriptors(hSocket));
  Say(hSocket, "stdin " + LinkTarget("/proc/self/fd/0"));
  Say(hSocket, std::string("cwd ") + szCwd);
  for (int i = 1; i < argc; ++i) Say(hSocket, "arg " + std::to_string(i) + " [" + argv[i] + "]");
  Say(hSocket, "ready");

  char chCode = 0;
  ssize_t n = recv(hSocket, &chCode, 1, 0);
  if (n != 1) return 98;
  return chCode >= '0' && chCode <= '9' ? chCode - '0' : 99;
}
