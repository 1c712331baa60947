/*
** test_chat_door32.cpp - two BBSes chatting on Windows: each runs HOLLOX.exe for its caller through
** the test DOOR32.DLL (Wine lets no door use an inherited socket), both enrolled with the shared
** test hub, and the test is both callers.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bbsnode.h"
#include "chattest.h"
#include "testnet.h"

#if !defined(HOLLOX_EXE) || !defined(DOOR32_DLL)
#error "HOLLOX_EXE and DOOR32_DLL must name the game and the test library"
#endif

namespace {

const int kWaitMs = 30000;

/* One BBS with its node, its game directory and its caller on the line. */
struct Bbs {
  std::string root, node, game;
  tTestSocket listener = 0, line = 0;
  bool listening = false, open = false;
  tDoorProcess door;
  std::string raw;
  size_t seen = 0; /* where the next wait starts looking */

  ~Bbs() {
    if (open) TestSocketClose(line);
    DoorKill(&door);
    if (listening) TestSocketClose(listener);
    std::error_code error;
    if (!root.empty()) std::filesystem::remove_all(root, error);
  }

  /* Waits for text in what the door sent after the last text found. */
  bool WaitFor(const std::string &text, int nMs = kWaitMs) {
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
      size_t nAt = raw.find(text, seen);
      if (nAt != std::string::npos) {
        seen = nAt + text.size();
        return true;
      }
      if (!open || std::chrono::steady_clock::now() >= tEnd) return false;
      if (!TestSocketWaitReadable(line, 50)) continue;
      char buffer[4096];
      long nGot = TestSocketReceive(line, buffer, sizeof buffer);
      if (nGot <= 0) return false;
      raw.append(buffer, (size_t)nGot);
    }
  }
  bool Send(const std::string &keys) { return open && TestSocketSendText(line, keys) == 1; }
  std::string Unseen() const { return raw.substr(seen); }
};

bool WriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return out.good();
}

/* Sets up a BBS enrolled on the hub and starts its caller's visit. */
void Open(Bbs *pBbs, const std::string &hub, const std::string &name, const std::string &caller) {
  pBbs->root = NodeMakeTempDir();
  ASSERT_FALSE(pBbs->root.empty());
  pBbs->node = pBbs->root + "\\node 1";
  pBbs->game = pBbs->root + "\\door";
  ASSERT_TRUE(NodeMakeDir(pBbs->node));
  ASSERT_TRUE(NodeMakeDir(pBbs->game));
  ASSERT_TRUE(WriteFile(pBbs->node + "\\DOOR32.SYS", "1\r\n0\r\n38400\r\n" + name + "\r\n7\r\n" + caller + "\r\n" +
                                                         caller + "\r\n100\r\n42\r\n1\r\n1\r\n"));
  std::string secret = ChatTestSecret(48);
  ASSERT_TRUE(ChatTestRegister(hub, name, secret));
  ASSERT_TRUE(WriteFile(pBbs->game + "\\chat.json", "{\"enabled\":true,\"bbs\":\"" + name + "\",\"secret\":\"" +
                                                        secret + "\",\"url\":\"" + hub + "\"}\n"));
  ASSERT_TRUE(NodeCopyFile(NodeWindowsPath(DOOR32_DLL), pBbs->game + "\\DOOR32.DLL"));
  ASSERT_TRUE(NodeCopyFile(NodeWindowsPath(HOLLOX_EXE), pBbs->game + "\\HOLLOX.exe"));
  int nPort = 0;
  ASSERT_EQ(TestListenOpen(&pBbs->listener, &nPort), 1);
  pBbs->listening = true;
  ASSERT_TRUE(DoorStart(&pBbs->door, pBbs->game + "\\HOLLOX.exe", "-D \"" + pBbs->node + "\\DOOR32.SYS\"",
                        pBbs->node, nPort));
  ASSERT_EQ(TestListenAccept(pBbs->listener, kWaitMs, &pBbs->line), 1) << "HOLLOX.exe did not connect";
  pBbs->open = true;
}

/* From the music question through a new survivor into the lobby and the chat room. */
void EnterRoom(Bbs *pBbs, const std::string &caller) {
  ASSERT_TRUE(pBbs->WaitFor("SyncTERM: enable ANSI music in setup.")) << pBbs->Unseen() << " (" << pBbs->raw.size() << " bytes)";
  ASSERT_TRUE(pBbs->Send("N"));
  ASSERT_TRUE(pBbs->WaitFor("Example: |04Sti|01ng|04Ray")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->Send(caller + "\r"));
  ASSERT_TRUE(pBbs->WaitFor("[Y] YES, KEEP IT")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->Send("Y"));
  ASSERT_TRUE(pBbs->WaitFor("CHOOSE M / F")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->Send("M"));
  ASSERT_TRUE(pBbs->WaitFor("[5] MEDIUM")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->Send("1"));
  size_t nFrom = pBbs->seen;
  ASSERT_TRUE(pBbs->WaitFor("[Q] RETURN TO BBS", kWaitMs)) << pBbs->Unseen();
  if (pBbs->raw.find("[G] GO STRAIGHT TO THE LOBBY", nFrom) != std::string::npos) {
    ASSERT_TRUE(pBbs->Send("G"));
    ASSERT_TRUE(pBbs->WaitFor("[Q] RETURN TO BBS")) << pBbs->Unseen();
  }
  /* The lobby's chat line, with the hub's figures once the first exchange is back. */
  ASSERT_TRUE(pBbs->WaitFor("[C] CHAT | ")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->WaitFor(" in chat")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->Send("c"));
  ASSERT_TRUE(pBbs->WaitFor("Q-FEN SHARED GAME LOBBY")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->WaitFor("Enter sends | /who shows counts | /quit or Esc returns to game")) << pBbs->Unseen();
  ASSERT_TRUE(pBbs->WaitFor(" players online | ")) << pBbs->Unseen();
}

TEST(ChatDoor32, TwoBbsesTalkThroughTheHub) {
  std::string hub = ChatTestHubUrl();
  if (hub.empty()) GTEST_SKIP() << "no shared test hub in this run";
  std::string tag = ChatTestSecret(6);
  Bbs alpha, beta;
  ASSERT_NO_FATAL_FAILURE(Open(&alpha, hub, "Alpha " + tag, "Ann"));
  ASSERT_NO_FATAL_FAILURE(Open(&beta, hub, "Beta " + tag, "Bob"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom(&alpha, "Ann"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom(&beta, "Bob"));

  ASSERT_TRUE(alpha.Send("hello from alpha\r"));
  ASSERT_TRUE(beta.WaitFor("Ann (Alpha " + tag + "): hello from alpha")) << beta.Unseen();
  ASSERT_TRUE(alpha.WaitFor("Ann (Alpha " + tag + "): hello from alpha")) << alpha.Unseen();
  ASSERT_TRUE(beta.Send("and back from beta\r"));
  ASSERT_TRUE(alpha.WaitFor("Bob (Beta " + tag + "): and back from beta")) << alpha.Unseen();

  /* Esc back to the lobby, Q back to the BBS with error level 0. */
  for (Bbs *pBbs : {&alpha, &beta}) {
    ASSERT_TRUE(pBbs->Send("\x1b"));
    ASSERT_TRUE(pBbs->WaitFor("[Q] RETURN TO BBS")) << pBbs->Unseen();
    ASSERT_TRUE(pBbs->Send("Q"));
    unsigned nCode = 99;
    EXPECT_TRUE(DoorWait(&pBbs->door, kWaitMs, &nCode));
    EXPECT_EQ(nCode, 0u);
  }
}

}  // namespace
