/*
** chattest.h - small helpers of the chat tests: the shared test hub's address, plain requests to
** its test endpoints, and a game directory holding a "chat.json".
*/
#ifndef CHATTEST_H
#define CHATTEST_H

#include <string>

/* The shared test hub's origin, or "" when this run has none. */
std::string ChatTestHubUrl(void);
/* A POST (or GET when body is null) to the hub through the hub client; the status, or 0. */
int ChatTestRequest(const std::string &url, const char *pszBody, std::string *pReply);
/* Registers a BBS with a known secret on the hub; 1 on success. */
int ChatTestRegister(const std::string &hub, const std::string &bbs, const std::string &secret);
/* A fresh, empty directory made current; "" on failure. */
std::string ChatTestEnterEmptyDir(void);
/* A fresh directory made current, holding a "chat.json" with these settings; "" on failure. */
std::string ChatTestGameDir(const std::string &bbs, const std::string &secret, const std::string &url);
/* A secret of n printable characters that differs from run to run. */
std::string ChatTestSecret(size_t n);

#endif
