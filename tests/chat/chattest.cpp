/*
** chattest.cpp - helpers of the chat tests.
*/
#include "chattest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "hubclient.h"
#include "kitsession.h"

// Sends unsigned requests to a test hub and prepares game directories and secrets for the chat
// tests. The hub's url is the first line of the file named in HOLLOX_TEST_HUB_URL_FILE; an empty
// result means that none is known. ChatTestRegister and ChatTestGameDir need the same BBS name and
// secret, so that hub and game agree.
std::string ChatTestHubUrl(void) {
  const char *pszFile = getenv("HOLLOX_TEST_HUB_URL_FILE");
  if (pszFile == nullptr || *pszFile == '\0') return "";
  std::ifstream in(pszFile);
  std::string url;
  std::getline(in, url);
  while (!url.empty() && (url.back() == '\r' || url.back() == '\n' || url.back() == ' ')) url.pop_back();
  return url;
}

int ChatTestRequest(const std::string &url, const char *pszBody, std::string *pReply) {
  // The buffer is static, so two threads must not call this at once. A failed request gives 0 and
  // leaves *pReply alone.
  static char szReply[65536];
  uint32_t nStatus = 0;
  if (!hx_request(url.c_str(), pszBody != nullptr ? "POST" : "GET", pszBody, nullptr, szReply,
                  sizeof szReply, &nStatus))
    return 0;
  if (pReply != nullptr) *pReply = szReply;
  return (int)nStatus;
}

int ChatTestRegister(const std::string &hub, const std::string &bbs, const std::string &secret) {
  std::string body = "{\"bbs\":\"" + bbs + "\",\"secret\":\"" + secret + "\"}";
  /* A hub without test endpoints (HOLLOX-HUB for a Windows test) has a registrar beside it. */
  const char *pszRegistrar = getenv("HOLLOX_TEST_HUB_REGISTRAR");
  std::string registrar = pszRegistrar != nullptr && *pszRegistrar ? pszRegistrar : hub;
  int nStatus = ChatTestRequest(registrar + "/_test/register", body.c_str(), nullptr);
  return nStatus >= 200 && nStatus <= 299;
}

std::string ChatTestEnterEmptyDir(void) {
  std::string dir = TestKitTempDir();
  if (dir.empty()) return "";
  std::error_code error;
  // This moves the whole process, so relative paths used afterwards start in the new directory.
  std::filesystem::current_path(dir, error);
  return error ? "" : dir;
}

std::string ChatTestGameDir(const std::string &bbs, const std::string &secret, const std::string &url) {
  std::string dir = ChatTestEnterEmptyDir();
  if (dir.empty()) return "";
  std::string text = "{\"enabled\":true,\"bbs\":\"" + bbs + "\",\"secret\":\"" + secret + "\",\"url\":\"" + url + "\"}\n";
  if (!TestKitWriteFile(dir + "/chat.json", text)) return "";
  return dir;
}

std::string ChatTestSecret(size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
  std::mt19937 generator((unsigned)std::chrono::steady_clock::now().time_since_epoch().count());
  std::string secret;
  // sizeof counts the closing zero byte; less 1 it is 65, so the index runs from 0 to 64. The
  // alphabet has no quote or backslash, so a secret fits into JSON unescaped.
  for (size_t i = 0; i < n; ++i) secret += kAlphabet[generator() % (sizeof kAlphabet - 1)];
  return secret;
}
