/*
** test_chat_e2e.cpp - the shared chat as callers of two BBSes see it: each BBS is a game directory
** of its own with a HOLLOX process started the way a BBS starts it, both enrolled with one test hub
** the test starts, stops and starts again. The test is both callers and reads their screens
** through libvterm.
*/
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "chat_random.h"
#include "chat_sha.h"
#include "chate2e.h"
#include "chattest.h"
#include "doorproc.h"
#include "hostrun.h"
#include "hubclient.h"

namespace fs = std::filesystem;

namespace {

const int kChatMs = 20000; /* a presence poll outside the room comes every 10 s */

typedef tChatVisit Visit;

/* The lobby's chat line ends by column 45, and the picture keeps row 21 from column 47 on. */
void ExpectLobbyPictureBesideTheChatLine(const Visit &visit) {
  EXPECT_EQ(VtScreenText(visit.screen, 21, 46, 1), " ") << visit.Dump();
  EXPECT_FALSE(VtScreenText(visit.screen, 21, 47).empty()) << visit.Dump();
}

std::string Ca() {
  const char *psz = getenv("HOLLOX_TEST_CA");
  return psz != nullptr ? psz : "";
}

class ChatE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Ca().empty()) GTEST_SKIP() << "no test CA in this run";
    dir = TestMakeTempDir();
    ASSERT_FALSE(dir.empty());
    hub.state = dir + "/hub";
    hub.ca = Ca();
  }
  void TearDown() override {
    hub.Stop();
    std::error_code error;
    if (!dir.empty()) fs::remove_all(dir, error);
  }

  /* A BBS enrolled with the hub: its game directory with HOLLOX and "chat.json". */
  std::string MakeBbs(const std::string &name) {
    std::string game = dir + "/" + name;
    std::string secret = ChatTestSecret(48);
    EXPECT_TRUE(hub.Register(name, secret));
    EXPECT_TRUE(ChatE2EMakeBbs(game, name, secret, hub.url));
    secrets[name] = secret;
    return game;
  }

  void Enter(Visit *pVisit, const std::string &game, const std::string &caller, int nColumns = 80) {
    std::string why;
    ASSERT_TRUE(ChatE2EEnter(pVisit, game, Ca(), caller, nColumns, &why)) << why;
  }

  /* The hub started, Ann on Alpha BBS and Bob on Beta BBS, each in the game's lobby. */
  void AnnAndBobInTheirLobbies(Visit *pAnn, Visit *pBob) {
    ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
    std::string alpha = MakeBbs("Alpha BBS"), beta = MakeBbs("Beta BBS");
    ASSERT_NO_FATAL_FAILURE(Enter(pAnn, alpha, "Ann"));
    ASSERT_NO_FATAL_FAILURE(Enter(pBob, beta, "Bob"));
  }

  void OpenRoom(Visit *pVisit) {
    std::string why;
    ASSERT_TRUE(ChatE2EOpenRoom(pVisit, &why)) << why;
  }

  /* A message from a BBS that is not in any visit, signed as the hub wants. */
  bool Post(const std::string &bbs, const std::string &text, int nSeq) {
    char szSession[33], szEvent[33], szCaller[65];
    chat_make_id(szSession);
    chat_make_id(szEvent);
    chat_sha_hex(bbs.data(), bbs.size(), szCaller);
    std::string body = "{\"bbs\":\"" + bbs + "\",\"game\":\"hollox\",\"session\":\"" + szSession +
                       "\",\"op\":\"message\",\"seq\":" + std::to_string(nSeq) +
                       ",\"timestamp\":1,\"player\":\"Feeder\",\"caller\":\"" + szCaller +
                       "\",\"location\":\"chat\",\"cursor\":0,\"event\":\"" + szEvent + "\",\"text\":\"" + text +
                       "\"}";
    char szSignature[65];
    const std::string &secret = secrets[bbs];
    chat_hmac_hex(secret.data(), secret.size(), body.data(), body.size(), szSignature);
    static char szReply[32768];
    uint32_t nStatus = 0;
    return hx_request_with(&hx_chat_profile, (hub.url + "/v1/chat").c_str(), "POST", body.c_str(), szSignature,
                           szReply, sizeof szReply, &nStatus) &&
           nStatus == 200;
  }

  std::string dir;
  tChatHub hub;
  std::map<std::string, std::string> secrets;
};

TEST_F(ChatE2E, TwoBbsesTalkAndSeeTheCounters) {
  Visit a, b;
  ASSERT_NO_FATAL_FAILURE(AnnAndBobInTheirLobbies(&a, &b));
  /* The lobby's chat line: both visits counted once their presence polls reached the hub. */
  const std::string lobbyLine = "[C] CHAT | 2 players / 2 BBSes / 0 in chat";
  ASSERT_TRUE(a.WaitText(21, 3, lobbyLine, kChatMs)) << a.Dump();
  ASSERT_TRUE(b.WaitText(21, 3, lobbyLine, kChatMs)) << b.Dump();
  EXPECT_EQ(VtScreenColour(a.screen, 21, 3), 11);
  ExpectLobbyPictureBesideTheChatLine(a);

  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&b));
  ASSERT_TRUE(a.WaitText(2, 1, "2 players online | 2 BBSes | 2 in chat", kChatMs)) << a.Dump();
  EXPECT_EQ(VtScreenColour(a.screen, 2, 1), 14);
  EXPECT_EQ(VtScreenColour(a.screen, 1, 1), 11);

  /* Ann types; the room echoes her keys on the input line, and both rooms get the hub's line. */
  ASSERT_TRUE(a.Send("hello from alpha"));
  ASSERT_TRUE(a.WaitText(22, 1, "> hello from alpha")) << a.Dump();
  int row = 0, column = 0;
  VtScreenCursor(a.screen, &row, &column);
  EXPECT_EQ(row, 22);
  EXPECT_EQ(column, 19);
  ASSERT_TRUE(a.Send("\r"));
  const std::string line = "Ann (Alpha BBS): hello from alpha";
  ASSERT_TRUE(b.WaitFor([&] { return b.RowWith(line) >= 5; }, kChatMs)) << b.Dump();
  ASSERT_TRUE(a.WaitFor([&] { return a.RowWith(line) >= 5; }, kChatMs)) << a.Dump();
  EXPECT_EQ(a.RowWith(line), 5);
  EXPECT_EQ(a.CountRowsWith(line), 1);
  EXPECT_EQ(VtScreenText(a.screen, 22, 1), ">");

  /* Bob leaves with /quit: Ann's room counts one in chat at its next turn; Bob's lobby is back. */
  ASSERT_TRUE(b.Send("/quit\r"));
  ASSERT_TRUE(b.WaitText(17, 3, "[Q] RETURN TO BBS")) << b.Dump();
  ASSERT_TRUE(a.WaitText(2, 1, "2 players online | 2 BBSes | 1 in chat", kChatMs)) << a.Dump();
  /* Esc leaves the room too. */
  ASSERT_TRUE(a.Send("\x1b"));
  ASSERT_TRUE(a.WaitText(17, 3, "[Q] RETURN TO BBS")) << a.Dump();
}

/*
** A caller who hangs up in the room is gone from the counters at Ann's next turn: the game's exit
** says "leave" to the hub. A visit that just vanished would count for another 35 seconds.
*/
TEST_F(ChatE2E, HangUpInTheRoomSaysLeave) {
  Visit a, b;
  ASSERT_NO_FATAL_FAILURE(AnnAndBobInTheirLobbies(&a, &b));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&b));
  ASSERT_TRUE(a.WaitText(2, 1, "2 players online | 2 BBSes | 2 in chat", kChatMs)) << a.Dump();
  CallerHangUp(b.caller);
  b.caller = -1;
  int nCode = -1;
  ASSERT_TRUE(DoorWaitExit(b.pid, 10000, &nCode));
  b.pid = 0;
  EXPECT_EQ(nCode, 1); /* the kit's level for a lost carrier */
  EXPECT_TRUE(a.WaitText(2, 1, "1 players online | 1 BBSes | 1 in chat", 10000)) << a.Dump();
}

TEST_F(ChatE2E, MessagesWaitWhileTheHubIsDownAndArriveOnce) {
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
  std::string alpha = MakeBbs("Down BBS");
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, alpha, "Dora"));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_TRUE(a.WaitText(2, 1, "1 players online | 1 BBSes | 1 in chat", kChatMs)) << a.Dump();

  hub.Stop();
  ASSERT_TRUE(a.WaitText(2, 1, "Hub unavailable - reconnecting. Messages wait for delivery.", kChatMs)) << a.Dump();
  ASSERT_TRUE(a.Send("typed while down\r"));
  ASSERT_TRUE(a.Send("second while down\r"));
  /* Typing goes on: the input line is free again at once. */
  ASSERT_TRUE(a.WaitFor([&] { return VtScreenText(a.screen, 22, 1) == ">"; }, 10000)) << a.Dump();
  /* Eight wait at most; the ninth is refused with a notice only this caller sees. */
  for (int i = 3; i <= 9; ++i) ASSERT_TRUE(a.Send("waiting " + std::to_string(i) + "\r"));
  const std::string full = "Message queue full; wait for delivery and try again.";
  ASSERT_TRUE(a.WaitFor([&] { return a.RowWith(full) > 0; }, 10000)) << a.Dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500)); /* at least one more failed turn */
  a.ReadSome(200);
  EXPECT_EQ(a.RowWith("typed while down"), 0) << a.Dump();
  EXPECT_EQ(a.CountRowsWith(full), 1);

  ASSERT_TRUE(hub.Start({})) << "the test hub did not start again";
  const std::string first = "Dora (Down BBS): typed while down", second = "Dora (Down BBS): second while down";
  /* One message a turn, about every two seconds. */
  ASSERT_TRUE(a.WaitFor([&] { return a.RowWith("Dora (Down BBS): waiting 8") > 0; }, 40000)) << a.Dump();
  EXPECT_EQ(a.CountRowsWith(first), 1);
  EXPECT_LT(a.RowWith(first), a.RowWith(second));
  EXPECT_EQ(a.RowWith("waiting 9"), 0) << a.Dump();
  ASSERT_TRUE(a.WaitText(2, 1, "1 players online | 1 BBSes | 1 in chat", kChatMs)) << a.Dump();
  std::string stored;
  ASSERT_TRUE(hub.StoredChat(&stored));
  size_t nAt = stored.find(first);
  ASSERT_NE(nAt, std::string::npos) << stored;
  EXPECT_EQ(stored.find(first, nAt + 1), std::string::npos) << stored;
}

TEST_F(ChatE2E, HostileHubLinesShowOnlyWhatTheRulesLetThrough) {
  ASSERT_TRUE(hub.Start({"--fault", "chat=escapes"})) << "the test hub did not start";
  std::string game = MakeBbs("Shield BBS");
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Sam"));
  size_t nBefore = VtScreenRaw(a.screen).size();
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_TRUE(a.WaitFor([&] { return a.RowWith("ESC clears the screen") > 0; }, kChatMs)) << a.Dump();
  a.ReadSome(500);
  /* The ESC is dropped, so its sequence shows as plain text; tabs, CR and LF go; the 500-character
  ** line and the lines with \u escapes beyond 007F are not shown at all. */
  EXPECT_EQ(VtScreenText(a.screen, a.RowWith("ESC clears"), 1), "[2J[1;31mESC clears the screen");
  EXPECT_GT(a.RowWith("tabin the middle"), 0) << a.Dump();
  EXPECT_GT(a.RowWith("carriage returnand line feedin one"), 0) << a.Dump();
  EXPECT_EQ(a.RowWith("LLLLLLLLLL"), 0) << a.Dump();
  EXPECT_EQ(a.RowWith("snowman"), 0) << a.Dump();
  EXPECT_EQ(a.RowWith("NUL"), 0) << a.Dump();
  /* Nothing of a hub line reached the terminal as a control byte: the room's own bytes are its
  ** cursor and colour sequences only. */
  std::string raw = VtScreenRaw(a.screen).substr(nBefore);
  EXPECT_EQ(raw.find("\x1b[2J\x1b[1;31m"), std::string::npos);
  EXPECT_EQ(raw.find('\t'), std::string::npos);
  for (size_t at = raw.find("carriage return"); at != std::string::npos; at = raw.find("carriage return", at + 1))
    EXPECT_EQ(raw.compare(at, 34, "carriage returnand line feedin one"), 0);
}

TEST_F(ChatE2E, SeventeenthLinePushesTheFirstOut) {
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
  std::string game = MakeBbs("Reader BBS");
  MakeBbs("Feeder BBS");
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Rita"));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_TRUE(a.WaitText(2, 1, "1 players online", kChatMs)) << a.Dump();
  for (int i = 1; i <= 17; ++i) ASSERT_TRUE(Post("Feeder BBS", "feed line " + std::to_string(i), i));
  ASSERT_TRUE(a.WaitFor([&] { return a.RowWith("feed line 17") == 20; }, kChatMs)) << a.Dump();
  EXPECT_EQ(a.RowWith("feed line 2"), 5) << a.Dump();
  EXPECT_EQ(a.RowWith("feed line 1 "), 0);
  EXPECT_EQ(VtScreenText(a.screen, 5, 1), "Feeder (Feeder BBS): feed line 2");
  for (int i = 2; i <= 17; ++i) EXPECT_EQ(a.RowWith("feed line " + std::to_string(i)), i + 3);
}

/* With chat switched off the lobby has no chat line and C opens nothing. */
TEST_F(ChatE2E, ChatOffLeavesTheLobbyAlone) {
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
  std::string game = MakeBbs("Quiet BBS");
  FILE *pFile = fopen((game + "/chat.json").c_str(), "wb");
  ASSERT_NE(pFile, nullptr);
  fputs(("{\"enabled\":false,\"bbs\":\"Quiet BBS\",\"secret\":\"" + secrets["Quiet BBS"] + "\",\"url\":\"" +
         hub.url + "\"}\n").c_str(),
        pFile);
  fclose(pFile);
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Quinn"));
  a.ReadSome(1200); /* past a chat line's one-second refresh */
  EXPECT_EQ(a.RowWith("CHAT | "), 0) << a.Dump();
  /* C is just another key: the lobby is drawn again, and no room opens. */
  size_t nBefore = VtScreenRaw(a.screen).size();
  ASSERT_TRUE(a.Send("c"));
  ASSERT_TRUE(a.WaitFor([&] { return VtScreenRaw(a.screen).find("[Q] RETURN TO BBS", nBefore) != std::string::npos; },
                        10000));
  a.ReadSome(500);
  EXPECT_EQ(VtScreenRaw(a.screen).find("Q-FEN SHARED GAME LOBBY"), std::string::npos);
  EXPECT_EQ(a.RowWith("CHAT | "), 0) << a.Dump();
}

/* Typing past the line width scrolls the input line; 160 characters are the most a message holds. */
TEST_F(ChatE2E, InputLineScrollsAndStopsAt160) {
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
  std::string game = MakeBbs("Typist BBS");
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Tina"));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  std::string typed;
  for (int i = 0; i < 170; ++i) typed += (char)('A' + i % 26);
  ASSERT_TRUE(a.Send(typed.substr(0, 85)));
  /* The last 77 characters show, the cursor at column 80. */
  ASSERT_TRUE(a.WaitText(22, 1, "> " + typed.substr(85 - 77, 77))) << a.Dump();
  int row = 0, column = 0;
  VtScreenCursor(a.screen, &row, &column);
  EXPECT_EQ(column, 80);
  /* Backspace on a scrolled line redraws it rather than rubbing out one cell. */
  size_t nBefore = VtScreenRaw(a.screen).size();
  ASSERT_TRUE(a.Send("\b"));
  ASSERT_TRUE(a.WaitText(22, 1, "> " + typed.substr(84 - 77, 77))) << a.Dump();
  EXPECT_EQ(VtScreenRaw(a.screen).find("\b \b", nBefore), std::string::npos);
  /* Characters past the 160th are ignored. */
  ASSERT_TRUE(a.Send(typed.substr(84) + "\r"));
  /* The hub's line of 179 characters comes back cut at the line width: 79, 79 and 21. */
  const std::string line = "Tina (Typist BBS): " + typed.substr(0, 160);
  ASSERT_TRUE(a.WaitText(7, 1, line.substr(158), kChatMs)) << a.Dump();
  EXPECT_EQ(VtScreenText(a.screen, 5, 1), line.substr(0, 79));
  EXPECT_EQ(VtScreenText(a.screen, 6, 1), line.substr(79, 79));
  EXPECT_EQ(VtScreenText(a.screen, 7, 1), line.substr(158));
  std::string stored;
  ASSERT_TRUE(hub.StoredChat(&stored));
  EXPECT_NE(stored.find(line), std::string::npos) << stored;
}

/* The room's rows are as wide as the caller's screen allows: 100 on 132 columns, 79 on 40. */
TEST_F(ChatE2E, RoomWidthFollowsTheCallersScreen) {
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
  struct Case {
    int columns, width;
  } cases[] = {{132, 100}, {40, 79}};
  for (const Case &c : cases) {
    std::string name = "Wide " + std::to_string(c.columns);
    std::string game = MakeBbs(name);
    Visit a;
    ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Wendy", c.columns));
    size_t nBefore = VtScreenRaw(a.screen).size();
    /* The terminal here is 80 columns wide, so the rows wrap on it: only the bytes are checked. */
    ASSERT_TRUE(a.Send("c"));
    /* Earlier visits may still count on the hub, so the figures are not fixed here. */
    const std::string status = " players online | ";
    ASSERT_TRUE(a.WaitFor(
        [&] { return VtScreenRaw(a.screen).find(" in chat", VtScreenRaw(a.screen).find(status, nBefore)) != std::string::npos; },
        kChatMs))
        << c.columns << "\n" << a.Dump();
    a.ReadSome(300);
    std::string raw = VtScreenRaw(a.screen);
    size_t at = raw.find(status, nBefore);
    size_t begin = at;
    while (begin > 0 && isdigit((unsigned char)raw[begin - 1])) --begin;
    size_t end = raw.find(" in chat", at) + 8;
    while (end < raw.size() && raw[end] == ' ') ++end;
    /* The status text padded with blanks to exactly the line width. */
    EXPECT_EQ((int)(end - begin), c.width) << c.columns << ": " << raw.substr(begin, end - begin);
    /* The input line is "> " and width - 2 blanks. */
    EXPECT_NE(raw.find("> " + std::string((size_t)c.width - 2, ' ') + "\x1b", nBefore), std::string::npos)
        << c.columns;
  }
}

/* Backspace sent as DEL (PuTTY, xterm, most Linux telnet clients) erases in the room like BS does. */
TEST_F(ChatE2E, DelErasesTheLastTypedCharacter) {
  ASSERT_TRUE(hub.Start({})) << "the test hub did not start";
  std::string game = MakeBbs("Eraser BBS");
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Erin"));
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_TRUE(a.Send("typox"));
  ASSERT_TRUE(a.WaitText(22, 1, "> typox")) << a.Dump();
  ASSERT_TRUE(a.Send("\x7f\x7f"));
  ASSERT_TRUE(a.WaitFor([&] { return VtScreenText(a.screen, 22, 1) == "> typ"; }, 5000)) << a.Dump();
  int row = 0, column = 0;
  VtScreenCursor(a.screen, &row, &column);
  EXPECT_EQ(row, 22);
  EXPECT_EQ(column, 6);
  /* BS and DEL mixed; what is sent is what the line shows. */
  ASSERT_TRUE(a.Send("e\bo\x7f" "ed\r"));
  ASSERT_TRUE(a.WaitFor([&] { return a.RowWith("Erin (Eraser BBS): typed") > 0; }, kChatMs)) << a.Dump();
  EXPECT_EQ(VtScreenText(a.screen, a.RowWith("Erin (Eraser BBS)"), 1), "Erin (Eraser BBS): typed");
}

/* A hub reporting -5 players and more BBSes than any integer holds: callers see sane figures. */
TEST_F(ChatE2E, HostileCountersAreClampedOnTheCallersScreen) {
  ASSERT_TRUE(hub.Start({"--fault", "chat=counts"})) << "the test hub did not start";
  std::string game = MakeBbs("Counted BBS");
  Visit a;
  ASSERT_NO_FATAL_FAILURE(Enter(&a, game, "Cody"));
  /* Beside the picture there is room for these two counters only: the third is left off whole. */
  ASSERT_TRUE(a.WaitText(21, 3, "[C] CHAT | 0 players / 99999 BBSes  ", kChatMs)) << a.Dump();
  ExpectLobbyPictureBesideTheChatLine(a);
  ASSERT_NO_FATAL_FAILURE(OpenRoom(&a));
  ASSERT_TRUE(a.WaitText(2, 1, "0 players online | 99999 BBSes | 0 in chat", kChatMs)) << a.Dump();
  EXPECT_EQ(a.RowWith("-5"), 0) << a.Dump();
  EXPECT_EQ(a.RowWith("-9223"), 0) << a.Dump();
}

}  // namespace
