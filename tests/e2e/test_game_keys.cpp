/*
** Keys as a caller's terminal really sends them, at every kind of prompt of a HOLLOX visit through
** the local host: cursor and function keys arrive as escape sequences and must never count as
** Escape, while a lone Escape (nothing following) and the quit letters still leave. Also the NUL
** byte at the seal, the strike refusal that must stay readable, and the notice for a caller whose
** drop file says the terminal has no ANSI.
*/
#include <gtest/gtest.h>

#include <string>

#include "gamevisit.h"
#include "hostrun.h"
#include "vtscreen.h"

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";
const char kDateLine[] = "January 15, 2027 UTC - NEW MONTH, NEW STORY";

/*
** Cursor and function keys as VT and xterm terminals send them; none of them is Escape. The last
** ones are not in the kit's key table: shift-Tab, ctrl-Up, shift-F5, keypad 5 and keypad Enter.
*/
const char *const kSequences[] = {"\x1b[A",  "\x1b[D",    "\x1bOA",     "\x1bOP", "\x1b[11~", "\x1b[24~",
                                  "\x1b[H",  "\x1b[Z",    "\x1b[1;5A",  "\x1b[15;2~", "\x1b[E", "\x1bOM"};

class GameKeys : public GameVisit {
protected:
  /* Each sequence in one burst, then well past the kit's escape timing: the visit must go on. */
  void SendSequences() {
    for (const char *sequence : kSequences) {
      ASSERT_NO_FATAL_FAILURE(Send(sequence));
      ReadSome(100);
    }
    ReadSome(500);
    ASSERT_FALSE(closed) << "a key sequence ended the visit\n" << Dump();
  }

  /* From the lobby to the first stage's menu of a new story run. */
  void ToStage() {
    ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 10, 3, "[3] TRUNK"));
  }

  /* A quit key at a run's prompt: the run is over and the lobby is back. */
  void ExpectRunLeftWith(const char *key) {
    ASSERT_NO_FATAL_FAILURE(Send(key));
    ASSERT_TRUE(WaitText(19, 3, kDateLine)) << "the run did not end\n" << Dump();
  }
};

std::string KeyName(const char *key) { return key[0] == 27 ? "Escape" : key; }

TEST_F(GameKeys, LobbyAndHallIgnoreCursorKeysAndALoneEscapeEndsTheVisit) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kDateLine));
  ASSERT_NO_FATAL_FAILURE(SendSequences());
  ASSERT_NO_FATAL_FAILURE(SendAndWait("H", 21, 3, "[S] STORY  [D] DAILY  [I] INTERBBS  [C] LOBBY"));
  ASSERT_NO_FATAL_FAILURE(SendSequences());
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 19, 3, kDateLine));
  ASSERT_NO_FATAL_FAILURE(Send("\x1b"));
  EXPECT_TRUE(ReadToClose()) << Dump();
  EXPECT_EQ(ErrorLevel(), 0) << host.output;
}

/*
** At the stage menu, the seal and the guardian fight, a burst of sequences is followed by a key
** that only works if the run is still on; then each quit key ends the run at that prompt.
*/
TEST_F(GameKeys, RunPromptsIgnoreCursorKeysAndQuitOnALoneEscapeOrQ) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kDateLine));

  ASSERT_NO_FATAL_FAILURE(ToStage());
  ASSERT_NO_FATAL_FAILURE(SendSequences());
  ASSERT_NO_FATAL_FAILURE(SendAndWait("3", 16, 3, "[C] LEAVE TRUNK"));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 10, 3, "[3] TRUNK"));

  /* The seal: sequences are no answer at all; a NUL byte is a wrong one, not a way out. */
  ASSERT_NO_FATAL_FAILURE(SendAndWait("2", 16, 3, "CHOOSE 1 / 2 / 3"));
  ASSERT_NO_FATAL_FAILURE(SendSequences());
  EXPECT_FALSE(ScreenHas("WRONG!")) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendAndWait(std::string(1, '\0'), 17, 3, "WRONG! THE GATE BITES. -12 HEALTH."));
  ASSERT_NO_FATAL_FAILURE(SendAndWait("C", 10, 3, "[3] TRUNK"));

  /* The fight: a throw after the sequences still costs its three tokens. */
  ASSERT_NO_FATAL_FAILURE(SendAndWait("4", 12, 3, "[4] SPECIAL"));
  ASSERT_EQ(Coins(), 20) << Dump();
  ASSERT_NO_FATAL_FAILURE(SendSequences());
  ASSERT_NO_FATAL_FAILURE(Send("2"));
  long long nEnd = GameNowMs() + kGameWaitMs;
  while (Coins() != 17 && !closed && GameNowMs() < nEnd) ReadSome(100);
  ASSERT_EQ(Coins(), 17) << Dump();
  ASSERT_NO_FATAL_FAILURE(ExpectRunLeftWith("\x1b"));

  struct tQuit {
    const char *prompt; /* the key that opens it from the stage menu, "" for the menu itself */
    int row;
    const char *shown;
    const char *key;
  } quits[] = {
      {"", 10, "[3] TRUNK", "\x1b"},
      {"", 10, "[3] TRUNK", "q"},
      {"2", 16, "CHOOSE 1 / 2 / 3", "\x1b"},
      {"2", 16, "CHOOSE 1 / 2 / 3", "Q"},
      {"4", 12, "[4] SPECIAL", "q"},
  };
  for (const tQuit &quit : quits) {
    SCOPED_TRACE(std::string(quit.shown) + " " + KeyName(quit.key));
    ASSERT_NO_FATAL_FAILURE(ToStage());
    if (quit.prompt[0] != '\0') {
      ASSERT_NO_FATAL_FAILURE(SendAndWait(quit.prompt, quit.row, 3, quit.shown));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRunLeftWith(quit.key));
  }
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_TRUE(ReadToClose()) << Dump();
}

/*
** Strikes only, fight after fight, until the survivor is too tired to strike: the refusal must
** still be on the terminal once the door has gone quiet, and the next key is then played.
*/
TEST_F(GameKeys, ExhaustedStrikeStaysReadableUntilTheNextKey) {
  ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kDateLine, "2")); /* a WARDEN lasts longest */
  ASSERT_NO_FATAL_FAILURE(SendAndWait("S", 23, 4, "[C] CONTINUE"));
  ASSERT_NO_FATAL_FAILURE(Send("C"));
  long long nEnd = GameNowMs() + kGameRunMs;
  eScreen seen = WaitScreen(0);
  for (;;) {
    ASSERT_TRUE(seen == eScreen::kFight || seen == eScreen::kStage || seen == eScreen::kPrompt)
        << "the survivor fell or the run went elsewhere\n" << Dump();
    ASSERT_LT(GameNowMs(), nEnd) << Dump();
    const char *key = seen == eScreen::kFight ? "1" : seen == eScreen::kStage ? "4" : "C";
    size_t nRawBefore = VtScreenRaw(screen).size();
    ASSERT_NO_FATAL_FAILURE(Send(key));
    seen = WaitScreen(nRawBefore);
    if (key[0] == '1' && VtScreenRaw(screen).find("TOO EXHAUSTED", nRawBefore) != std::string::npos) break;
  }
  ReadSome(kGameQuietMs);
  EXPECT_TRUE(Shows(16, 3, "TOO EXHAUSTED! REST WITH [5].")) << Dump();
  EXPECT_TRUE(Shows(12, 3, "[4] SPECIAL")) << Dump();
  /* The taunt that follows is taken as the next action: the round is drawn anew without it. */
  ASSERT_NO_FATAL_FAILURE(Send("5"));
  nEnd = GameNowMs() + kGameWaitMs;
  while (Shows(16, 3, "TOO EXHAUSTED") && !closed && GameNowMs() < nEnd) ReadSome(100);
  EXPECT_FALSE(Shows(16, 3, "TOO EXHAUSTED")) << Dump();
  EXPECT_FALSE(closed);
}

/* A drop file that says the terminal has no ANSI: a plain notice first, readable line by line. */
TEST_F(GameKeys, PlainTerminalGetsTheAnsiNoticeAndChooses) {
  hostOptions = {"--emulation", "0"};
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(8, 1, "[Q] RETURN TO BBS", kGameFirstScreenMs)) << Dump();
  EXPECT_TRUE(Shows(2, 1, "HOLLOX - Calenvale")) << Dump();
  EXPECT_TRUE(Shows(4, 1, "HOLLOX needs an ANSI terminal")) << Dump();
  EXPECT_TRUE(Shows(7, 1, "[A] GO ON WITH ANSI ANYWAY")) << Dump();
  EXPECT_EQ(VtScreenRaw(screen).find('\x1b'), std::string::npos) << "the notice must be plain text";
  /* Keys of the notice's own choice only; Q returns the caller to the BBS. */
  ASSERT_NO_FATAL_FAILURE(Send("x\x1b[A"));
  ReadSome(500);
  EXPECT_FALSE(closed);
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_TRUE(ReadToClose()) << Dump();
  EXPECT_EQ(ErrorLevel(), 0) << host.output;

  /* A goes on with ANSI: the usual screens, placed where they belong. */
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(8, 1, "[Q] RETURN TO BBS", kGameFirstScreenMs)) << Dump();
  ASSERT_NO_FATAL_FAILURE(Send("a"));
  ASSERT_NO_FATAL_FAILURE(MakeSurvivorToLobby(kJanuary, kDateLine));
  ASSERT_NO_FATAL_FAILURE(Send("Q"));
  EXPECT_TRUE(ReadToClose()) << Dump();

  /* An ANSI caller never sees the notice. */
  hostOptions.clear();
  ASSERT_NO_FATAL_FAILURE(Visit(kJanuary));
  ASSERT_TRUE(WaitText(14, 3, "SyncTERM: enable ANSI music in setup.", kGameFirstScreenMs)) << Dump();
  EXPECT_FALSE(ScreenHas("needs an ANSI terminal")) << Dump();
}

} // namespace
