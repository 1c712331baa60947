/*
** chate2e.h - whole chat visits for the end-to-end tests and the benchmark (Linux): a test hub
** process of the caller's own, game directories enrolled with it, and HOLLOX started as a BBS
** starts it (a BBSDEV.DRP naming the caller's socket and screen size), read through libvterm.
*/
#ifndef CHATE2E_H
#define CHATE2E_H

#include <string>
#include <vector>

#include "testwait.h"
#include "vtscreen.h"

long long ChatE2ENowMs(void);

/* One test hub process: Start again after Stop reuses the port and the state. With
** HOLLOX_TEST_HUB_SERVER naming HOLLOX-HUB it is that program (tools/testhub/holloxhub.py), which
** takes no test hub options: Start with any fails. */
struct tChatHub {
  std::string state; /* its directory; set before Start */
  std::string ca;    /* the test CA directory */
  std::string url;
  int port = 0;
  int pid = 0;
  bool Start(const std::vector<std::string> &options);
  void Stop();
  /* A BBS with a secret the test chose. */
  bool Register(const std::string &bbs, const std::string &secret);
  /* What the hub stored of the chat, as text that holds each stored line as it was sent out. */
  bool StoredChat(std::string *pText);
};

/* One caller's visit on one BBS. */
struct tChatVisit {
  int caller = -1;
  int pid = 0;
  bool closed = false;
  tVtScreen *screen = nullptr;

  tChatVisit();
  ~tChatVisit();
  tChatVisit(const tChatVisit &) = delete;
  tChatVisit &operator=(const tChatVisit &) = delete;

  void ReadSome(int nMs);
  /* Reads until holds() is true or nMs pass; false then. */
  template <typename F> bool WaitFor(F holds, int nMs) {
    return TestPollUntil(holds, nMs, [this] {
      if (closed) return false;
      ReadSome(100);
      return true;
    });
  }
  bool WaitText(int row, int column, const std::string &text, int nMs = 10000);
  int RowWith(const std::string &text) const;
  int CountRowsWith(const std::string &text) const;
  bool Send(const std::string &keys);
  std::string Dump() const;
};

/* A game directory dir/name holding HOLLOX and a "chat.json" for the BBS name with secret. */
bool ChatE2EMakeBbs(const std::string &game, const std::string &name, const std::string &secret,
                    const std::string &hubUrl);
/* Starts HOLLOX in game for the caller (a screen nColumns wide) and walks to the lobby; false with
** the reason in *pWhy. */
bool ChatE2EEnter(tChatVisit *pVisit, const std::string &game, const std::string &ca, const std::string &caller,
                  int nColumns, std::string *pWhy);
/* From the lobby into the chat room; false with the reason in *pWhy. */
bool ChatE2EOpenRoom(tChatVisit *pVisit, std::string *pWhy);

#endif
