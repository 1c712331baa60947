/*
** Key input. The decoder's decisions are checked over a scripted event source (PAUSE in a script is
** a wait that ran out), then the public calls over a real session: the test is the caller on
** the other end of the connection and types with real pauses.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ODGetIn.h"
#include "ODInQue.h"
#include "ODKit.h"
#include "ODSync.h"
#include "doorkit.h"
#include "kitsession.h"

#define ESC "\x1b"
/* Script markers; no table entry uses these bytes. */
#define PAUSE "\xff"
#define LOCAL "\xfe"

/* ---- the decoder over a script ---- */

/* One scripted happening: a remote byte, a local key, or a wait that runs out. */
struct tStep {
  enum { kRemote, kLocal, kTimeout } eKind;
  uint8_t btKey;
};

struct tScript {
  std::vector<tStep> steps;
  size_t nNext = 0;
  std::vector<int32_t> waits; /* the time-out of every wait, in order */
};

static int ScriptWait(void *pContext, tODInputEvent *pEvent, int32_t nTimeoutMs) {
  tScript *pScript = (tScript *)pContext;
  pScript->waits.push_back(nTimeoutMs);
  if (pScript->nNext >= pScript->steps.size()) return 0;
  tStep step = pScript->steps[pScript->nNext++];
  if (step.eKind == tStep::kTimeout) return 0;
  pEvent->EventType = EVENT_CHARACTER;
  pEvent->bFromRemote = step.eKind == tStep::kRemote;
  pEvent->chKeyPress = step.btKey;
  return 1;
}

/* PAUSE is a wait that runs out, LOCAL makes the next byte a local key; the rest are remote. */
static tScript Script(const std::string &text) {
  tScript script;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == PAUSE[0]) {
      script.steps.push_back({tStep::kTimeout, 0});
    } else if (text[i] == LOCAL[0] && i + 1 < text.size()) {
      script.steps.push_back({tStep::kLocal, (uint8_t)text[++i]});
    } else {
      script.steps.push_back({tStep::kRemote, (uint8_t)text[i]});
    }
  }
  return script;
}

/*
** Events as text: a character as itself, an extended key as "<xx>" (hex code), a local event with
** a leading "l".
*/
static std::string Describe(const tODInputEvent &event) {
  char sz[16];
  const char *pszFrom = event.bFromRemote ? "" : "l";
  if (event.EventType == EVENT_EXTENDED_KEY)
    snprintf(sz, sizeof(sz), "%s<%02x>", pszFrom, event.chKeyPress);
  else if (event.chKeyPress < 0x20 || event.chKeyPress >= 0x7f)
    snprintf(sz, sizeof(sz), "%s{%02x}", pszFrom, event.chKeyPress);
  else
    snprintf(sz, sizeof(sz), "%s%c", pszFrom, event.chKeyPress);
  return sz;
}

/* Runs the decoder until the script is used up and nothing is left buffered. */
static std::string DecodeAll(tScript *pScript, uint16_t wFlags, std::vector<int> *pEntries = nullptr) {
  tODGetInState state;
  ODGetInStateReset(&state);
  std::string out;
  for (int nGuard = 0; nGuard < 1000; ++nGuard) {
    int bBusy = state.nSequenceLength > 0 || state.bDoorwaySequence || state.bDoorwaySequencePending;
    if (!bBusy && pScript->nNext >= pScript->steps.size()) break;
    tODInputEvent event;
    int nEntry = kODNoKeySequence;
    if (ODGetInDecode(&state, ScriptWait, pScript, &event, 40, wFlags, &nEntry)) {
      out += Describe(event);
      if (pEntries != nullptr) pEntries->push_back(nEntry);
    }
    EXPECT_LT(state.nSequenceLength, 8) << "buffer grew past the longest sequence";
  }
  return out;
}

static std::string DecodeAll(const std::string &text, uint16_t wFlags) {
  tScript script = Script(text);
  return DecodeAll(&script, wFlags);
}

/* The table as the terminal side knows it: row, bytes, key, control-key mark. */
struct tRow {
  const char *pszBytes;
  uint8_t btKey;
  bool bControl;
};
static const tRow aRows[70] = {
    {ESC "A", 0x48, 0},      {ESC "B", 0x50, 0},      {ESC "C", 0x4d, 0},
    {ESC "D", 0x4b, 0},      {ESC "H", 0x47, 0},      {ESC "K", 0x4f, 0},
    {ESC "P", 0x3b, 0},      {ESC "Q", 0x3c, 0},      {ESC "?w", 0x3d, 0},
    {ESC "?x", 0x3e, 0},     {ESC "?t", 0x3f, 0},     {ESC "?u", 0x40, 0},
    {ESC "?q", 0x41, 0},     {ESC "?r", 0x42, 0},     {ESC "?p", 0x43, 0},
    {ESC "[A", 0x48, 0},     {ESC "[B", 0x50, 0},     {ESC "[C", 0x4d, 0},
    {ESC "[D", 0x4b, 0},     {ESC "[M", 0x49, 0},     {ESC "[H" ESC "[2J", 0x51, 0},
    {ESC "[H", 0x47, 0},     {ESC "[K", 0x4f, 0},     {ESC "[F", 0x4f, 0},
    {ESC "OP", 0x3b, 0},     {ESC "OQ", 0x3c, 0},     {ESC "OR", 0x3d, 0},
    {ESC "OS", 0x3e, 0},     {ESC "[1~", 0x47, 0},    {ESC "[2~", 0x52, 0},
    {ESC "[3~", 0x53, 0},    {ESC "[4~", 0x4f, 0},    {ESC "[5~", 0x49, 0},
    {ESC "[6~", 0x51, 0},    {ESC "[17~", 0x40, 0},   {ESC "[18~", 0x41, 0},
    {ESC "[19~", 0x42, 0},   {ESC "[20~", 0x43, 0},   {ESC "[21~", 0x44, 0},
    {ESC "[23~", 0x85, 0},   {ESC "[24~", 0x86, 0},   {ESC "[15~", 0x3f, 0},
    {ESC "[11~", 0x3b, 0},   {ESC "[12~", 0x3c, 0},   {ESC "[13~", 0x3d, 0},
    {ESC "[14~", 0x3e, 0},   {ESC "[L", 0x47, 0},     {ESC "Ow", 0x3d, 0},
    {ESC "Ox", 0x3e, 0},     {ESC "Ot", 0x3f, 0},     {ESC "Ou", 0x40, 0},
    {ESC "Oq", 0x41, 0},     {ESC "Or", 0x42, 0},     {ESC "Op", 0x43, 0},
    {ESC "[V", 0x49, 0},     {ESC "[U", 0x51, 0},     {ESC "OA", 0x48, 0},
    {ESC "OB", 0x50, 0},     {ESC "OC", 0x4d, 0},     {ESC "OD", 0x4b, 0},
    {ESC "OH", 0x47, 0},     {ESC "OK", 0x4f, 0},     {"\x16\x09", 0x52, 1},
    {"\x7f", 0x53, 0},       {"\x05", 0x48, 1},       {"\x18", 0x50, 1},
    {"\x13", 0x4b, 1},       {"\x04", 0x4d, 1},       {"\x07", 0x53, 1},
    {"\x16", 0x52, 1},
};

/*
** Every row, typed in one burst and followed by a pause, is that row's key, matched through that
** very row (so the rows are in the expected order too). With the no-control-keys flag the marked
** rows come out as plain characters; raw mode translates nothing.
*/
TEST(KeyDecoder, EveryTableRowDecodesToItsKey) {
  for (int i = 0; i < 70; ++i) {
    std::string bytes = aRows[i].pszBytes;
    char szKey[8];
    snprintf(szKey, sizeof(szKey), "<%02x>", aRows[i].btKey);

    tScript script = Script(bytes + PAUSE);
    std::vector<int> entries;
    EXPECT_EQ(DecodeAll(&script, GETIN_NORMAL, &entries), szKey) << "row " << i;
    ASSERT_EQ(entries.size(), 1u) << "row " << i;
    EXPECT_EQ(entries[0], i) << "row " << i;

    std::string plain;
    for (char ch : bytes) plain += Describe({EVENT_CHARACTER, 1, (uint8_t)ch});
    EXPECT_EQ(DecodeAll(bytes + PAUSE, GETIN_NOCTRLKEYS), aRows[i].bControl ? plain : szKey)
        << "row " << i;
    EXPECT_EQ(DecodeAll(bytes + PAUSE, GETIN_RAW), plain) << "row " << i;
  }
}

TEST(KeyDecoder, SequenceDecisions) {
  struct {
    std::string script;
    uint16_t wFlags;
    const char *pszEvents;
  } cases[] = {
      {ESC PAUSE, 0, "{1b}"},                        /* a lone Escape after the pause */
      {ESC "[A", 0, "<48>"},                         /* one burst */
      {ESC PAUSE "[" PAUSE "A" PAUSE, 0, "{1b}[A"},  /* pauses between the bytes */
      {ESC "[H" ESC "[2J", 0, "<51>"},               /* the longer entry wins */
      {ESC "[H" PAUSE, 0, "<47>"},                   /* ... unless the rest never comes */
      {ESC "[H" ESC PAUSE, 0, "<47>{1b}"},           /* the unfinished rest is decided on its own */
      {ESC "[H" ESC "[2X", 0, "<47>{1b}[2X"},        /* bytes after a match go on as themselves */
      {ESC "xyz0123456789abcdefghijklmnop", 0, "{1b}xyz0123456789abcdefghijklmnop"}, /* never a key */
      {ESC "[1~" ESC "[15~", 0, "<47><3f>"},
      {"\x16" PAUSE, 0, "<52>"},                     /* 0x16 alone, then 0x16 0x09 */
      {"\x16\x09", 0, "<52>"},
      {"\x16\x09", GETIN_NOCTRLKEYS, "{16}{09}"},
      {"\x05", GETIN_NOCTRLKEYS, "{05}"},
      {"\x05", 0, "<48>"},
      {"\x7f", GETIN_NOCTRLKEYS, "<53>"},            /* DEL carries no control-key mark */
      {ESC "[A", GETIN_RAW, "{1b}[A"},
      {"ab\r", 0, "ab{0d}"},
      /* DoorWay: a 0 and the scan code that follows */
      {std::string("\0H", 2), 0, "<48>"},
      {std::string("\0" PAUSE, 2), 0, "{00}"},
      {std::string(ESC "\0;", 3), 0, "{1b}<3b>"},
      {std::string(ESC "[\0G", 4), 0, "{1b}[<47>"},
      /* the scan code after the 0 is never taken into the sequence buffered before it */
      {std::string(ESC "[H" ESC "[\0G", 7), 0, "<47>{1b}[<47>"},
      /* local keys: returned at once, remote bytes wait for them */
      {LOCAL "a", 0, "la"},
      {std::string(LOCAL "\0" LOCAL "H", 4), 0, "l<48>"},
      {ESC LOCAL "x[A", 0, "lx<48>"},
      {std::string(ESC LOCAL "\0" LOCAL "P", 5), 0, "{1b}l<50>"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DecodeAll(c.script, c.wFlags), c.pszEvents)
        << "script " << testing::PrintToString(c.script) << " flags " << c.wFlags;
  }
}

/* The caller's time-out bounds the fetch only; the rest of a sequence always gets 250 ms a byte. */
TEST(KeyDecoder, TimeOutBoundsOnlyTheFetch) {
  tScript script = Script(ESC "[A");
  tODGetInState state;
  ODGetInStateReset(&state);
  tODInputEvent event;
  ASSERT_TRUE(ODGetInDecode(&state, ScriptWait, &script, &event, 0, 0, nullptr));
  EXPECT_EQ(Describe(event), "<48>");
  EXPECT_EQ(script.waits, (std::vector<int32_t>{0, 250, 250}));
}

/* ---- the public calls over a real session ---- */

static uint64_t NowMs(void) {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static void Type(const std::string &bytes) {
  ASSERT_TRUE(TestSocketSend(TestKitPeer(), bytes.data(), bytes.size()));
}

/* Types the parts one after the other with a real pause before each but the first. */
static std::thread TypeWithPauses(std::vector<std::string> parts, int nPauseMs) {
  return std::thread([parts, nPauseMs] {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nPauseMs));
      TestSocketSend(TestKitPeer(), parts[i].data(), parts[i].size());
    }
  });
}

static std::thread TypeLater(const std::string &bytes, int nDelayMs) {
  return std::thread([bytes, nDelayMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
    TestSocketSend(TestKitPeer(), bytes.data(), bytes.size());
  });
}

/* Waits until the kernel has queued what the caller sent. */
static bool WaitPending(void) {
  for (int i = 0; i < 200; ++i) {
    if (od_key_pending()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

static std::string Next(uint16_t wFlags, int32_t nTimeoutMs = 2000) {
  tODInputEvent event;
  if (!od_get_input(&event, nTimeoutMs, wFlags)) return "(none)";
  return Describe(event);
}

class KitInput : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int bStarted = 0;
    if (!bStarted) bStarted = TestKitStartSocketSession();
  }
  void SetUp() override { ASSERT_TRUE(bODInitialized) << "no session"; }
  /* Leaves neither queued keys nor half a sequence for the next test. */
  void TearDown() override {
    tODInputEvent event;
    while (od_get_input(&event, 0, GETIN_NORMAL)) {
    }
    od_clear_keybuffer();
    TestKitDiscard();
  }
};

TEST_F(KitInput, LoneEscapeIsHeldBackOnlyByGetInput) {
  Type(ESC);
  ASSERT_TRUE(WaitPending());
  EXPECT_EQ(od_get_key(0), 27); /* no wait at all: od_get_key hands out raw bytes */

  Type(ESC);
  ASSERT_TRUE(WaitPending());
  uint64_t nStart = NowMs();
  EXPECT_EQ(Next(GETIN_NORMAL, 0), "{1b}");
  uint64_t nTook = NowMs() - nStart;
  EXPECT_GE(nTook, 200u);
  EXPECT_LT(nTook, 2000u);
}

TEST_F(KitInput, SequencesWithRealTiming) {
  Type(ESC "[A");
  EXPECT_EQ(Next(GETIN_NORMAL), "<48>");

  std::thread slow = TypeWithPauses({ESC, "[A"}, 700);
  std::string got = Next(GETIN_NORMAL, 3000);
  got += Next(GETIN_NORMAL, 3000);
  got += Next(GETIN_NORMAL, 3000);
  slow.join();
  EXPECT_EQ(got, "{1b}[A");

  std::thread quick = TypeWithPauses({ESC "[H", ESC "[2J"}, 80);
  EXPECT_EQ(Next(GETIN_NORMAL, 3000), "<51>");
  quick.join();
  EXPECT_EQ(Next(GETIN_NORMAL, 0), "(none)");

  Type(ESC "[H");
  uint64_t nStart = NowMs();
  EXPECT_EQ(Next(GETIN_NORMAL), "<47>");
  uint64_t nTook = NowMs() - nStart;
  EXPECT_GE(nTook, 200u);
  EXPECT_LT(nTook, 2000u);
}

TEST_F(KitInput, FlagsControlKeysDelAndDoorway) {
  struct {
    std::string bytes;
    uint16_t wFlags;
    const char *pszEvents;
  } cases[] = {
      {"\x05", GETIN_NOCTRLKEYS, "{05}"},
      {"\x05", GETIN_NORMAL, "<48>"},
      {"\x7f", GETIN_NORMAL, "<53>"},
      {std::string("\0\x3b", 2), GETIN_NORMAL, "<3b>"},
      {std::string("\0\x50", 2), GETIN_NORMAL, "<50>"},
      {ESC "[A", GETIN_RAW, "{1b}[A"},
  };
  for (const auto &c : cases) {
    Type(c.bytes);
    std::string got;
    while (got.size() < strlen(c.pszEvents)) {
      std::string one = Next(c.wFlags);
      got += one;
      if (one == "(none)") break;
    }
    EXPECT_EQ(got, c.pszEvents) << testing::PrintToString(c.bytes) << " flags " << c.wFlags;
  }
}

TEST_F(KitInput, GetKeyDropsLineFeedsAndWaitsForLateKeys) {
  Type("\r\nx\n");
  EXPECT_EQ(od_get_key(1), '\r');
  EXPECT_EQ(od_control.from_local_keyboard, 0);
  EXPECT_EQ(od_get_key(1), 'x');
  EXPECT_EQ(od_get_key(0), 0); /* the trailing line feed came with the x and was dropped */

  std::thread late = TypeLater("k", 300);
  uint64_t nStart = NowMs();
  char chKey = od_get_key(1);
  uint64_t nTook = NowMs() - nStart;
  late.join();
  EXPECT_EQ(chKey, 'k');
  EXPECT_GE(nTook, 200u);
  EXPECT_LT(nTook, 2000u);
}

/* A local arrow is 0 and its scan code: two od_get_key results, one od_get_input event. */
TEST_F(KitInput, LocalArrowKey) {
  tODInputEvent arrow[2] = {{EVENT_CHARACTER, 0, 0}, {EVENT_CHARACTER, 0, OD_KEY_UP}};
  ASSERT_EQ(ODInQueueAddEvents(hODInputQueue, arrow, 2), kODQSuccess);
  EXPECT_EQ(od_get_key(1), 0);
  EXPECT_EQ(od_control.from_local_keyboard, 1);
  EXPECT_EQ((uint8_t)od_get_key(1), OD_KEY_UP);
  EXPECT_EQ(od_control.from_local_keyboard, 1);

  ASSERT_EQ(ODInQueueAddEvents(hODInputQueue, arrow, 2), kODQSuccess);
  EXPECT_EQ(Next(GETIN_NORMAL), "l<48>");

  Type("r");
  EXPECT_EQ(od_get_key(1), 'r');
  EXPECT_EQ(od_control.from_local_keyboard, 0);
}

TEST_F(KitInput, GetInputUntil) {
  tODInputEvent event;
  uint32_t nSeconds = 0;
  uint16_t nMs = 0;
  Type("a");
  ASSERT_TRUE(WaitPending());
  od_get_time(&nSeconds, &nMs);
  uint64_t nStart = NowMs();
  EXPECT_FALSE(od_get_input_until(&event, nSeconds, nMs, GETIN_NORMAL)); /* deadline is now */
  EXPECT_LT(NowMs() - nStart, 200u);
  EXPECT_EQ(Next(GETIN_NORMAL), "a"); /* the key was left queued */

  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_get_input_until(&event, nSeconds + 100, 1000, GETIN_NORMAL));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  EXPECT_FALSE(od_get_input_until(nullptr, nSeconds + 100, 0, GETIN_NORMAL));
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);

  /* A real deadline: nothing typed, it ends there; a key before it is delivered. */
  od_get_time(&nSeconds, &nMs);
  uint64_t nDeadline = (uint64_t)nSeconds * 1000 + nMs + 400;
  nStart = NowMs();
  EXPECT_FALSE(od_get_input_until(&event, (uint32_t)(nDeadline / 1000), (uint16_t)(nDeadline % 1000),
                                  GETIN_NORMAL));
  uint64_t nTook = NowMs() - nStart;
  EXPECT_GE(nTook, 300u);
  EXPECT_LT(nTook, 2000u);

  std::thread late = TypeLater("z", 200);
  od_get_time(&nSeconds, &nMs);
  ASSERT_TRUE(od_get_input_until(&event, nSeconds + 5, nMs, GETIN_NORMAL));
  late.join();
  EXPECT_EQ(Describe(event), "z");
}

TEST_F(KitInput, InputStrEditsAndFilters) {
  struct {
    std::string typed;
    int nMax;
    char chMin, chMax;
    const char *pszLine;
    const char *pszEcho;
  } cases[] = {
      {"hX1e\bi\r", 10, 'a', 'z', "hi", "he\b \bi\r\n"},
      {"\b\bq\r", 10, 'a', 'z', "q", "q\r\n"}, /* backspace on an empty line sends nothing */
      {"abcdef\r", 3, 'a', 'z', "abc", "abc\r\n"},
      {"12\b\b\b34\r", 5, '0', '9', "34", "12\b \b\b \b34\r\n"},
  };
  for (const auto &c : cases) {
    TestKitDiscard();
    Type(c.typed);
    char szLine[16];
    memset(szLine, '#', sizeof(szLine));
    od_input_str(szLine, c.nMax, (unsigned char)c.chMin, (unsigned char)c.chMax);
    EXPECT_STREQ(szLine, c.pszLine) << testing::PrintToString(c.typed);
    EXPECT_EQ(TestSocketReadExactly(TestKitPeer(), strlen(c.pszEcho), 2000), c.pszEcho)
        << testing::PrintToString(c.typed);
  }

  char szLine[8] = "keep";
  od_control.error_code = ERR_NONE;
  od_input_str(szLine, 5, 'z', 'a');
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  od_input_str(szLine, 0, 'a', 'z');
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  od_control.error_code = ERR_NONE;
  od_input_str(nullptr, 5, 'a', 'z');
  EXPECT_EQ(od_control.error_code, ERR_PARAMETER);
  EXPECT_STREQ(szLine, "keep");
}

TEST_F(KitInput, GetAnswerIgnoresCaseAndAnswersInTheStringsCase) {
  struct {
    const char *pszTyped;
    const char *pszOptions;
    char chAnswer;
  } cases[] = {
      {"xq", "yq", 'q'},
      {"Q", "yq", 'q'},
      {"n", "YN", 'N'},
      {"\r7a", "Ab7", '7'},
  };
  for (const auto &c : cases) {
    Type(c.pszTyped);
    EXPECT_EQ(od_get_answer(c.pszOptions), c.chAnswer) << c.pszTyped << " / " << c.pszOptions;
  }
}

TEST_F(KitInput, ClearKeybufferDropsQueuedKeysButNotHalfASequence) {
  Type("abc");
  ASSERT_TRUE(WaitPending());
  od_clear_keybuffer();
  EXPECT_FALSE(od_key_pending());
  Type("z");
  EXPECT_EQ(od_get_key(1), 'z');

  /* A local key ends od_get_input while ESC is still buffered; clearing keeps that ESC. */
  Type(ESC);
  ASSERT_TRUE(WaitPending());
  tODInputEvent local = {EVENT_CHARACTER, 0, 'x'};
  ASSERT_EQ(ODInQueueAddEvent(hODInputQueue, &local), kODQSuccess);
  EXPECT_EQ(Next(GETIN_NORMAL), "lx");
  od_clear_keybuffer();
  Type("[A");
  EXPECT_EQ(Next(GETIN_NORMAL), "<48>");
}
