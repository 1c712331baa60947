/*
** The game's key reader over a real socket session: what each run of bytes from the caller's
** terminal becomes at a prompt. Cursor and function keys vanish, a lone Escape stays Escape.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit.h"
#include "gameenv.h"
#include "keyinput.h"
#include "kitsession.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));

/* Every key the reader hands out for these bytes, until it has been quiet for 400 ms. */
std::vector<int> KeysFor(const std::string &bytes) {
  od_clear_keybuffer();
  TestSocketSendText(TestKitPeer(), bytes);
  std::vector<int> keys;
  for (int key; (key = game_key(400)) != kNoKey;) keys.push_back(key);
  return keys;
}

TEST(GameKey, SequencesVanishAndPlainBytesArriveAsTheyAre) {
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[Dx", {'x'}},
      {"SS3 cursor and F1", "\x1bOA\x1bOPx", {'x'}},
      {"VT function keys", "\x1b[11~\x1b[24~\x1b[5~x", {'x'}},
      {"lone Escape", "\x1b", {kEscapeKey}},
      {"Escape then a key that starts no sequence", "\x1b!", {kEscapeKey, '!'}},
      {"NUL alone", std::string(1, '\0'), {0}},
      {"CR LF is one Enter", "a\r\nb", {'a', '\r', 'b'}},
      {"DEL stays the rubout", "ab\x7f", {'a', 'b', 127}},
  };
  for (const Case &c : cases) EXPECT_EQ(KeysFor(c.bytes), c.keys) << c.name;
}

TEST(GameKey, UpperFoldsLettersOnlyAndAnEmptyWaitGivesNoKey) {
  od_clear_keybuffer();
  TestSocketSendText(TestKitPeer(), "q[");
  EXPECT_EQ(game_key_upper(400), 'Q');
  EXPECT_EQ(game_key_upper(400), '[');
  EXPECT_EQ(game_key(0), kNoKey);
  EXPECT_EQ(game_key(100), kNoKey);
}

} // namespace
