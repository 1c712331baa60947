/*
** The output calls over a real socket session: the exact bytes each call sends for ANSI, AVATAR
** and plain callers, the errors it reports, and what it does to the kit's model of the caller's
** screen. A failing call must send nothing and leave the colour and the model as they were.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ODCore.h"
#include "ODScrn.h"
#include "doorkit.h"
#include "kitsession.h"

namespace {

/* The session fields a case may change, as session start left them. */
struct tSessionDefaults {
  // These three settings and the caller's attribute decide together whether od_clr_scr sends
  // anything, so they are saved and put back as one group; a case that changes one of them would
  // otherwise silence the clear in the tests that follow.
  int32_t always_clear;
  uint8_t user_attribute, drop_file_kind, drop_file_extended;
  uint8_t colour_delimiter;
  // The whole name table is kept, since ColourNamesCanBeReplaced overwrites entries in place in
  // od_control.
  char colour_names[OD_COLOUR_NAME_COUNT][OD_COLOUR_NAME_SIZE];
};
// Filled once by SessionEnvironment::SetUp and only read afterwards, by Output::SetUp before each
// test. It must be filled before a test has touched od_control, or changed values would pass for
// defaults.
tSessionDefaults Defaults;

// One socket session serves every test in this file. googletest runs this SetUp once before the
// first test, so state left in od_control carries over from test to test unless Output::SetUp
// resets it.
class SessionEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // A fatal failure here leaves SetUp at once, so no defaults are copied from a session that did
    // not start, and googletest then runs none of the tests.
    ASSERT_EQ(TestKitStartSocketSession(), 1);
    Defaults.always_clear = od_control.always_clear;
    Defaults.user_attribute = od_control.user_attribute;
    Defaults.drop_file_kind = od_control.drop_file_kind;
    Defaults.drop_file_extended = od_control.drop_file_extended;
    Defaults.colour_delimiter = od_control.colour_delimiter;
    memcpy(Defaults.colour_names, od_control.colour_names, sizeof Defaults.colour_names);
  }
};
// Registration has to happen before RUN_ALL_TESTS, which the initialiser of a namespace-scope
// variable ensures. googletest takes ownership of the object, so it must not be deleted here; the
// pointer itself is never read.
[[maybe_unused]] const auto *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

/* Control bytes spelled out, so a failed comparison shows which byte differs. */
std::string Shown(const std::string &bytes) {
  std::string shown;
  // The loop variable is unsigned so that bytes from 0x80 up compare as large values and print as
  // two hex digits; a signed char would be sign-extended to something like FFFFFFDB.
  for (unsigned char ch : bytes) {
    // The backslash is escaped too, as \x5C. Otherwise four literal characters \x1B in the output
    // would look the same as one escape byte. An ANSI clear shows as \x1B[2J\x1B[1;1H.
    if (ch >= 0x20 && ch < 0x7f && ch != '\\') {
      shown += (char)ch;
    } else {
      char szHex[8];
      snprintf(szHex, sizeof szHex, "\\x%02X", ch);
      shown += szHex;
    }
  }
  return shown;
}

/* Everything the model holds, for before-and-after comparisons. */
struct tModel {
  // Cells are stored row by row from the top left, so equal positions in two captures are the same
  // place on the screen.
  std::vector<uint16_t> cells;
  tODScrnTextInfo info;
};

// Reads the model through the ODSessionScreen calls, which count rows and columns from 0, unlike
// od_set_cursor. It sends nothing, so it can run between a discard and a read without disturbing
// the byte comparison.
tModel CaptureModel(void) {
  tModel model;
  for (int nRow = 0; nRow < ODSessionScreenHeight(); ++nRow)
    for (int nColumn = 0; nColumn < ODSessionScreenWidth(); ++nColumn)
      model.cells.push_back(ODSessionScreenCell(nColumn, nRow));
  ODSessionScreenGetInfo(&model.info);
  return model;
}

void ExpectSameModel(const tModel &before, const tModel &after) {
  // The vectors are compared inside EXPECT_TRUE, so a mismatch prints this one message and not the
  // contents of every cell.
  EXPECT_TRUE(before.cells == after.cells) << "model cells changed";
  EXPECT_EQ(before.info.btAttribute, after.info.btAttribute);
  EXPECT_EQ(before.info.nCursorColumn, after.info.nCursorColumn);
  EXPECT_EQ(before.info.nCursorRow, after.info.nCursorRow);
}

/* Model cells are (character, attribute) byte pairs; coordinates here are 1-based. */
char ModelChar(int nRow, int nColumn) { return (char)(ODSessionScreenCell(nColumn - 1, nRow - 1) & 0xFF); }
// The attribute is the high byte and the character the low byte: a cell of 0x1E78 is 'x' (0x78) in
// attribute 0x1E.
uint8_t ModelAttr(int nRow, int nColumn) { return (uint8_t)(ODSessionScreenCell(nColumn - 1, nRow - 1) >> 8); }

// Both ends are included, so ModelRow(1, 1, 80) returns a whole 80-column row.
std::string ModelRow(int nRow, int nFirst, int nLast) {
  std::string text;
  for (int nColumn = nFirst; nColumn <= nLast; ++nColumn) text += ModelChar(nRow, nColumn);
  return text;
}

/*
** Every test starts from a known state: ANSI caller, options at their defaults, model cleared in
** grey on black with the cursor home, colour unknown, nothing waiting on the line.
*/
class Output : public ::testing::Test {
protected:
  // The order matters. The clear settings go back first, because od_clr_scr does nothing while a
  // clear is unwanted, and the terminal is made ANSI before od_set_attrib, which a plain caller is
  // refused. The clear then fills the model with attribute 0x07. The terminal is set again at the
  // end because the calls above made the colour known, and tests such as FromUnknownIsFullReset
  // expect a full reset for their first colour.
  void SetUp() override {
    od_control.full_colour = 0;
    od_control.cp437_to_utf8 = 0;
    od_control.user_rip = 0;
    od_control.rip_no_reset = 0;
    od_control.colour_char = 0;
    od_control.colour_delimiter = Defaults.colour_delimiter;
    od_control.always_clear = Defaults.always_clear;
    od_control.user_attribute = Defaults.user_attribute;
    od_control.drop_file_kind = Defaults.drop_file_kind;
    od_control.drop_file_extended = Defaults.drop_file_extended;
    memcpy(od_control.colour_names, Defaults.colour_names, sizeof Defaults.colour_names);
    TestKitSetTerminal(kTestAnsi);
    od_set_attrib(0x07);
    od_clr_scr();
    TestKitDiscard();
    TestKitSetTerminal(kTestAnsi);
  }
};

/* ---- the byte tables ---- */

struct tCase {
  // Becomes the last part of the test's name through CaseName, so it must be unique within its
  // table and hold only letters, digits and underscores, as googletest requires.
  const char *pszName;
  tTestTerminal eTerminal;
  void (*pfSetup)(void); /* runs first; what it sends is discarded */
  // A plain function pointer, so the lambdas in the tables cannot capture; what they need, such as
  // kLongText, has to live at namespace scope.
  void (*pfCalls)(void);
  // A std::string and not a char pointer, so an expected output may contain a zero byte, as in
  // DispWithNulByte, where the length is given explicitly.
  std::string expected;
  // The value od_control.error_code must hold after the calls; 0 means that no error may be
  // reported.
  uint16_t nError;
  bool bUnchanged; /* colour and model must be as the setup left them */
};

// Stands in where a case needs no setup, because SendsExactly calls pfSetup without testing it for
// null.
void Nothing(void) {}

// The strings here must stay above the tables. Objects in one file are initialised in the order
// they are defined, and the tables copy these values while they are being built.
const std::string kClear = "\x1b[2J\x1b[1;1H";
const std::string kRepeatCopies(200, 'x');
const std::string kLongText(3000, 'L');

/* Text written by a setup so that an unwanted clear would show in the model. */
void SetupText(void) { od_disp_str("keep me"); }
// Leaves the session with a clear unwanted: always_clear off, no caller attribute, and extended
// drop file information present. The cases built on it change one condition at a time:
// user_attribute 0x02 brings the clear back, and so does drop_file_extended 0 with kind 1, while
// kind 9 keeps it suppressed. The text goes out first, so that a wrong clear would wipe it from
// the model.
void SetupNoClearWanted(void) {
  SetupText();
  od_control.always_clear = 0;
  od_control.user_attribute = 0;
  od_control.drop_file_extended = 1;
}

// An attribute holds the foreground in bits 0-2, bright in bit 3, the background in bits 4-6 and
// blink in bit 7, and codes go out in the order blink, bright, foreground, background. ANSI
// numbers its colours differently, so 0x1E (bright, foreground 6, background 1) gives 1;33;44.
// From a known colour only the differences are sent, but switching off bright or blink takes a
// leading 0, after which everything still wanted is repeated: 0x8F to 0x87 sends 0;5;37;40.
const tCase kAnsiCases[] = {
    {"FromUnknownIsFullReset", kTestAnsi, Nothing, [] { od_set_attrib(0x1E); }, "\x1b[0;1;33;44m", 0, false},
    {"AllBitsFromUnknown", kTestAnsi, Nothing, [] { od_set_attrib(0xFC); }, "\x1b[0;5;1;31;47m", 0, false},
    {"BrightOn", kTestAnsi, [] { od_set_attrib(0x07); }, [] { od_set_attrib(0x0F); }, "\x1b[1m", 0, false},
    {"ForegroundOnly", kTestAnsi, [] { od_set_attrib(0x07); }, [] { od_set_attrib(0x02); }, "\x1b[32m", 0, false},
    {"BackgroundOnly", kTestAnsi, [] { od_set_attrib(0x07); }, [] { od_set_attrib(0x47); }, "\x1b[41m", 0, false},
    {"BlinkOn", kTestAnsi, [] { od_set_attrib(0x07); }, [] { od_set_attrib(0x87); }, "\x1b[5m", 0, false},
    {"DeltaOrder", kTestAnsi, [] { od_set_attrib(0x07); }, [] { od_set_attrib(0x9E); }, "\x1b[5;1;33;44m", 0, false},
    {"BlinkOffResets", kTestAnsi, [] { od_set_attrib(0x87); }, [] { od_set_attrib(0x07); }, "\x1b[0;37;40m", 0, false},
    {"BrightOffResets", kTestAnsi, [] { od_set_attrib(0x1E); }, [] { od_set_attrib(0x17); }, "\x1b[0;37;44m", 0, false},
    {"BrightOffKeepsBlink", kTestAnsi, [] { od_set_attrib(0x8F); }, [] { od_set_attrib(0x87); }, "\x1b[0;5;37;40m", 0, false},
    {"SameTwiceSendsNothing", kTestAnsi, [] { od_set_attrib(0x1E); }, [] { od_set_attrib(0x1E); }, "", 0, true},
    {"FullColourResendsSame", kTestAnsi, [] { od_control.full_colour = 1; od_set_attrib(0x1E); },
     [] { od_set_attrib(0x1E); }, "\x1b[0;1;33;44m", 0, false},
    {"FullColourNeverDelta", kTestAnsi, [] { od_control.full_colour = 1; od_set_attrib(0x07); },
     [] { od_set_attrib(0x0F); }, "\x1b[0;1;37;40m", 0, false},
    {"MinusOneIgnored", kTestAnsi, [] { od_set_attrib(0x1E); }, [] { od_set_attrib(-1); }, "", 0, true},
    {"SetColorCombinedMinusOne", kTestAnsi, [] { od_set_attrib(0x1E); }, [] { od_set_color(15, -1); }, "", 0, true},
    {"SetColor", kTestAnsi, Nothing, [] { od_set_color(D_YELLOW, D_BLUE); }, "\x1b[0;1;33;44m", 0, false},
    {"ClearResendsColourAsReset", kTestAnsi, [] { od_set_attrib(0x1E); },
     [] { od_clr_scr(); od_set_attrib(0x07); }, kClear + "\x1b[0;1;33;44m" + "\x1b[0;37;40m", 0, false},
    {"ClearWithColourUnknown", kTestAnsi, Nothing, [] { od_clr_scr(); }, kClear, 0, false},
    {"ClearRip", kTestAnsi, [] { od_control.user_rip = 1; }, [] { od_clr_scr(); },
     "!|*!|w0000270M12" + kClear, 0, false},
    {"ClearRipNoWindowReset", kTestAnsi, [] { od_control.user_rip = 1; od_control.rip_no_reset = 1; },
     [] { od_clr_scr(); }, "!|*" + kClear, 0, false},
    {"ClearNotWanted", kTestAnsi, SetupNoClearWanted, [] { od_clr_scr(); }, "", 0, true},
    {"ClearNotWantedCustomDropFile", kTestAnsi,
     [] { SetupNoClearWanted(); od_control.drop_file_extended = 0; od_control.drop_file_kind = 9; },
     [] { od_clr_scr(); }, "", 0, true},
    {"ClearWantedByCaller", kTestAnsi, [] { SetupNoClearWanted(); od_control.user_attribute = 0x02; },
     [] { od_clr_scr(); }, kClear, 0, false},
    {"ClearWantedWithoutExtendedInfo", kTestAnsi,
     [] { SetupNoClearWanted(); od_control.drop_file_extended = 0; od_control.drop_file_kind = 1; },
     [] { od_clr_scr(); }, kClear, 0, false},
    {"ClearLine", kTestAnsi, Nothing, [] { od_clr_line(); }, "\x1b[K", 0, false},
    {"Cursor", kTestAnsi, Nothing, [] { od_set_cursor(5, 10); }, "\x1b[5;10H", 0, false},
    {"CursorLastCell", kTestAnsi, Nothing, [] { od_set_cursor(23, 80); }, "\x1b[23;80H", 0, false},
    {"CursorRow24", kTestAnsi, SetupText, [] { od_set_cursor(24, 1); }, "", ERR_PARAMETER, true},
    {"CursorRow0", kTestAnsi, SetupText, [] { od_set_cursor(0, 5); }, "", ERR_PARAMETER, true},
    {"CursorColumn0", kTestAnsi, SetupText, [] { od_set_cursor(5, 0); }, "", ERR_PARAMETER, true},
    {"CursorColumn81", kTestAnsi, SetupText, [] { od_set_cursor(1, 81); }, "", ERR_PARAMETER, true},
    {"CursorNegative", kTestAnsi, SetupText, [] { od_set_cursor(-1, -1); }, "", ERR_PARAMETER, true},
    {"Repeat", kTestAnsi, Nothing, [] { od_repeat('x', 200); }, kRepeatCopies, 0, false},
    {"RepeatZero", kTestAnsi, SetupText, [] { od_repeat('x', 0); }, "", 0, true},
    {"TextAsGiven", kTestAnsi, Nothing, [] { od_disp_str("a\r\nb\n\x1b[31mc\xff\x01"); },
     "a\r\nb\n\x1b[31mc\xff\x01", 0, false},
    {"DispWithNulByte", kTestAnsi, Nothing, [] { od_disp("ab\0c", 4, 0); }, std::string("ab\0c", 4), 0, false},
    {"DispNoEchoKeepsModel", kTestAnsi, SetupText, [] { od_disp("xyz", 3, 0); }, "xyz", 0, true},
    {"DispStrNull", kTestAnsi, SetupText, [] { od_disp_str(nullptr); }, "", ERR_PARAMETER, true},
    {"DispNull", kTestAnsi, SetupText, [] { od_disp(nullptr, 3, 1); }, "", ERR_PARAMETER, true},
    {"PrintfNull", kTestAnsi, SetupText, [] { od_printf(nullptr); }, "", ERR_PARAMETER, true},
    {"Putch", kTestAnsi, Nothing, [] { od_putch('Q'); od_putch('\n'); od_putch(0xDB); }, "Q\n\xdb", 0, false},
    {"Printf", kTestAnsi, Nothing, [] { od_printf("%d-%s|%c%%", 42, "ok", 'z'); }, "42-ok|z%", 0, false},
    {"PrintfGrowsBuffer", kTestAnsi, Nothing, [] { od_printf("%s", kLongText.c_str()); od_printf("%s!", "ab"); },
     kLongText + "ab!", 0, false},
    {"PrintfDescription", kTestAnsi, Nothing, [] { od_printf("`bright red`Hi"); }, "\x1b[0;1;31;40mHi", 0, false},
    {"PrintfDescriptionNamingNoColour", kTestAnsi, [] { od_set_attrib(0x07); }, [] { od_printf("50`off"); },
     "50", 0, false},
    {"PrintfDescriptionUnclosed", kTestAnsi, Nothing, [] { od_printf("Hi`bright blue"); },
     "Hi\x1b[0;1;34;40m", 0, false},
    {"PrintfTwoDescriptions", kTestAnsi, Nothing, [] { od_printf("`red`R`green on blue`G"); },
     "\x1b[0;31;40mR\x1b[32;44mG", 0, false},
    {"PrintfEmptyDescription", kTestAnsi, [] { od_set_attrib(0x1E); }, [] { od_printf("A``B"); },
     "A\x1b[0;37;40mB", 0, false},
    {"PrintfDescriptionAfterLongText", kTestAnsi, Nothing, [] { od_printf("%s`red`x", kLongText.c_str()); },
     kLongText + "\x1b[0;31;40mx", 0, false},
    {"PrintfColourChar", kTestAnsi, [] { od_control.colour_char = '^'; }, [] { od_printf("A^\x1e" "B"); },
     "A\x1b[0;1;33;44mB", 0, false},
    {"PrintfColourCharLast", kTestAnsi, [] { od_control.colour_char = '^'; }, [] { od_printf("AB^"); },
     "AB", 0, false},
    {"PrintfCodesOff", kTestAnsi, [] { od_control.colour_delimiter = 0; }, [] { od_printf("a`red`b^\x1e"); },
     "a`red`b^\x1e", 0, false},
};

// AVATAR parameters are raw bytes, not digits: row 23, column 80 goes out as 0x17 0x50, and 200
// copies as the character followed by 0xC8. A colour is sent whole as one attribute byte, with no
// differences worked out; light cyan on red is 0x0B + 0x40 = 0x4B. A clear is followed by the
// current colour if it is known. In the UTF-8 cases the repeated character grows to three bytes
// while the count after it stays one.
const tCase kAvatarCases[] = {
    {"Attrib", kTestAvatar, Nothing, [] { od_set_attrib(0x1E); }, "\x16\x01\x1e", 0, false},
    {"SameTwiceSendsNothing", kTestAvatar, [] { od_set_attrib(0x1E); }, [] { od_set_attrib(0x1E); }, "", 0, true},
    {"FullColourResendsSame", kTestAvatar, [] { od_control.full_colour = 1; od_set_attrib(0x1E); },
     [] { od_set_attrib(0x1E); }, "\x16\x01\x1e", 0, false},
    {"MinusOneIgnored", kTestAvatar, [] { od_set_attrib(0x1E); }, [] { od_set_attrib(-1); }, "", 0, true},
    {"SetColor", kTestAvatar, Nothing, [] { od_set_color(D_LIGHT_CYAN, D_RED); }, "\x16\x01\x4b", 0, false},
    {"ClearResendsColour", kTestAvatar, [] { od_set_attrib(0x1E); }, [] { od_clr_scr(); }, "\x0c\x16\x01\x1e", 0, false},
    {"ClearWithColourUnknown", kTestAvatar, Nothing, [] { od_clr_scr(); }, "\x0c", 0, false},
    {"ClearRip", kTestAvatar, [] { od_control.user_rip = 1; }, [] { od_clr_scr(); }, "!|*!|w0000270M12\x0c", 0, false},
    {"ClearLine", kTestAvatar, Nothing, [] { od_clr_line(); }, "\x16\x07", 0, false},
    {"Cursor", kTestAvatar, Nothing, [] { od_set_cursor(5, 10); }, "\x16\x08\x05\x0a", 0, false},
    {"CursorLastCell", kTestAvatar, Nothing, [] { od_set_cursor(23, 80); }, "\x16\x08\x17\x50", 0, false},
    {"CursorRow24", kTestAvatar, SetupText, [] { od_set_cursor(24, 1); }, "", ERR_PARAMETER, true},
    {"Repeat", kTestAvatar, Nothing, [] { od_repeat('x', 200); }, "\x19x\xc8", 0, false},
    {"RepeatZero", kTestAvatar, SetupText, [] { od_repeat('x', 0); }, "", 0, true},
    {"WinsOverAnsi", kTestAvatar, [] { od_control.user_ansi = 1; },
     [] { od_set_attrib(0x1E); od_clr_line(); od_set_cursor(2, 3); od_clr_scr(); },
     "\x16\x01\x1e\x16\x07\x16\x08\x02\x03\x0c\x16\x01\x1e", 0, false},
    {"PrintfDescription", kTestAvatar, Nothing, [] { od_printf("`bright red`Hi"); }, "\x16\x01\x0cHi", 0, false},
    /* With -CP437UTF8 only shown characters become UTF-8; codes and their parameters stay bytes. */
    {"Utf8BlinkingAttribRaw", kTestAvatar, [] { od_control.cp437_to_utf8 = 1; },
     [] { od_set_attrib(0x9F); od_disp_str("\xdb"); }, "\x16\x01\x9f\xe2\x96\x88", 0, false},
    {"Utf8RepeatCountRaw", kTestAvatar, [] { od_control.cp437_to_utf8 = 1; },
     [] { od_repeat((char)0xC4, 200); }, "\x19\xe2\x94\x80\xc8", 0, false},
    {"Utf8RepeatAsciiCountRaw", kTestAvatar, [] { od_control.cp437_to_utf8 = 1; },
     [] { od_repeat('x', 130); }, "\x19x\x82", 0, false},
    {"Utf8CursorAndClearLineRaw", kTestAvatar, [] { od_control.cp437_to_utf8 = 1; },
     [] { od_set_cursor(23, 80); od_clr_line(); }, "\x16\x08\x17\x50\x16\x07", 0, false},
};

// A plain caller gets no colour or cursor codes. The cursor's range is checked before the terminal
// type, so row 24 reports ERR_PARAMETER where a valid position reports ERR_NOGRAPHICS. A line is
// cleared by overwriting: after "abc" the cursor is in column 4, so columns 4 to 79 take 76
// spaces, and 76 backspaces return to column 4.
const tCase kPlainCases[] = {
    {"AttribRefused", kTestPlain, SetupText, [] { od_set_attrib(0x1E); }, "", ERR_NOGRAPHICS, true},
    {"SetColorRefused", kTestPlain, SetupText, [] { od_set_color(D_RED, D_BLACK); }, "", ERR_NOGRAPHICS, true},
    {"Clear", kTestPlain, Nothing, [] { od_clr_scr(); }, "\x0c", 0, false},
    {"CursorRefused", kTestPlain, SetupText, [] { od_set_cursor(5, 10); }, "", ERR_NOGRAPHICS, true},
    {"CursorOutOfRange", kTestPlain, SetupText, [] { od_set_cursor(24, 1); }, "", ERR_PARAMETER, true},
    {"ClearLine", kTestPlain, [] { od_disp_str("abc"); }, [] { od_clr_line(); },
     std::string(76, ' ') + std::string(76, '\b'), 0, false},
    {"Repeat", kTestPlain, Nothing, [] { od_repeat('-', 3); }, "---", 0, false},
    {"PrintfDescriptionSendsTextOnly", kTestPlain, Nothing, [] { od_printf("`red`Hi"); }, "Hi", ERR_NOGRAPHICS, false},
};

// Takes its SetUp from Output, so each table row starts from the same known state, and the row
// itself from WithParamInterface.
class OutputBytes : public Output, public ::testing::WithParamInterface<tCase> {};

TEST_P(OutputBytes, SendsExactly) {
  const tCase &c = GetParam();
  // The terminal is chosen before the setup runs, so the setup's own output already follows the
  // rules of the terminal under test.
  TestKitSetTerminal(c.eTerminal);
  c.pfSetup();
  TestKitDiscard();
  // Cleared after the setup, so that an error raised there is not taken for one raised by the
  // calls being tested.
  od_control.error_code = ERR_NONE;
  // The colour and the model are captured after the setup, not before it, because bUnchanged
  // compares against what the setup left behind.
  const uint16_t nAttributeBefore = od_control.current_attribute;
  const tModel before = CaptureModel();

  c.pfCalls();

  // This read returns only what pfCalls sent, as the setup's bytes were discarded above. Shown is
  // applied to both sides so that control bytes are readable when the comparison fails.
  EXPECT_EQ(Shown(c.expected), Shown(TestKitRead()));
  EXPECT_EQ(c.nError, od_control.error_code);
  // A false bUnchanged makes no claim about the model; it does not mean that the model must have
  // changed. A true one can go with bytes sent, as in DispNoEchoKeepsModel.
  if (c.bUnchanged) {
    EXPECT_EQ(nAttributeBefore, od_control.current_attribute);
    ExpectSameModel(before, CaptureModel());
  }
}

// Gives full names such as Ansi/OutputBytes.SendsExactly/BrightOn. The table's prefix keeps names
// like Repeat apart when several tables use them.
std::string CaseName(const ::testing::TestParamInfo<tCase> &info) { return info.param.pszName; }

INSTANTIATE_TEST_SUITE_P(Ansi, OutputBytes, ::testing::ValuesIn(kAnsiCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Avatar, OutputBytes, ::testing::ValuesIn(kAvatarCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Plain, OutputBytes, ::testing::ValuesIn(kPlainCases), CaseName);

/* ---- colour descriptions ---- */

TEST_F(Output, ColourDescriptions) {
  // A colour's value is its place in the name table. In "bright yellow on blue", yellow is 6,
  // bright adds 8 and blue, the second colour, adds 1 times 16, giving 0x1E; flashing adds 0x80.
  // Unknown words are skipped whatever their length, and with no colour named the result is 0x07.
  const struct {
    const char *pszDescription;
    uint8_t btAttribute;
  } kDescriptions[] = {
      {"bright yellow on blue", 0x1E},
      {"", 0x07},
      {"   \t ", 0x07},
      {"on", 0x07},
      {"RED", 0x04},
      {"grey on red", 0x47},
      {"brown", 0x06},
      {"flashing white on blue", 0x97},
      {"\tBrIgHt\t   cyan  ", 0x0B},
      {"on blue", 0x01},         /* "on" is no colour: blue is the first colour, so the foreground */
      {"green on cyan on red", 0x42}, /* every later colour is a background; the last one wins */
      {"yellowish blue", 0x01},  /* a word must match a name whole */
      {"BRIGHTBRIGHTBRIGHTBRIGHTBRIGHTBRIGHTBRIGHT red", 0x04},
  };
  for (const auto &d : kDescriptions) {
    EXPECT_EQ(d.btAttribute, od_color_config(d.pszDescription)) << '"' << d.pszDescription << '"';
  }
  EXPECT_EQ(ERR_NONE, od_control.error_code);
  // od_color_config only works out an attribute; it must not send a colour change to the caller.
  EXPECT_EQ("", TestKitRead());
}

TEST_F(Output, ColourNamesCanBeReplaced) {
  // The replacements are written over red (4), blue (1) and bright (10) and must fit in
  // OD_COLOUR_NAME_SIZE with their terminating zero. The next Output::SetUp restores the original
  // words.
  strcpy(od_control.colour_names[4], "ROT");
  strcpy(od_control.colour_names[1], "BLAU");
  strcpy(od_control.colour_names[10], "HELL");
  // "hell" gives 8, "rot" 4 and "blau" as second colour 0x10, together 0x1C. "auf" matches no name
  // and is skipped, just as "on" is.
  EXPECT_EQ(0x1C, od_color_config("hell rot auf blau"));
  EXPECT_EQ(0x07, od_color_config("red")); /* the old word is gone */
}

/* ---- the local model follows the output ---- */

TEST_F(Output, TextReachesModel) {
  od_disp_str("AB\r\nC");
  int nRow = 0, nColumn = 0;
  od_get_cursor(&nRow, &nColumn);
  // The line feed moved to row 2 and the carriage return to column 1, so after "C" the cursor
  // stands in column 2.
  EXPECT_EQ(2, nRow);
  EXPECT_EQ(2, nColumn);
  EXPECT_EQ("AB ", ModelRow(1, 1, 3));
  EXPECT_EQ("C ", ModelRow(2, 1, 2));

  od_set_attrib(0x1E);
  od_putch('x');
  od_repeat('=', 3);
  EXPECT_EQ("Cx===", ModelRow(2, 1, 5));
  EXPECT_EQ(0x1E, ModelAttr(2, 2));
  EXPECT_EQ(0x1E, ModelAttr(2, 5));
  // A colour change applies only to what is written later; the "C" from before it keeps 0x07.
  EXPECT_EQ(0x07, ModelAttr(2, 1));
}

TEST_F(Output, ClearScreenClearsModel) {
  od_disp_str("junk\r\nmore");
  od_clr_scr();
  EXPECT_EQ(std::string(80, ' '), ModelRow(1, 1, 80));
  EXPECT_EQ(std::string(80, ' '), ModelRow(2, 1, 80));
  int nRow = 0, nColumn = 0;
  od_get_cursor(&nRow, &nColumn);
  EXPECT_EQ(1, nRow);
  EXPECT_EQ(1, nColumn);
}

TEST_F(Output, CursorMovesModel) {
  od_set_cursor(7, 12);
  od_putch('*');
  EXPECT_EQ('*', ModelChar(7, 12));
  int nRow = 0, nColumn = 0;
  // Either pointer may be null as long as the other is not; each value is fetched on its own here.
  od_get_cursor(&nRow, nullptr);
  od_get_cursor(nullptr, &nColumn);
  EXPECT_EQ(7, nRow);
  // The '*' went into column 12 and moved the cursor one column on.
  EXPECT_EQ(13, nColumn);

  // The same 1-based coordinates must reach the model when the caller is sent AVATAR codes. Moving
  // to the last column writes nothing, so the cursor stays at 80.
  TestKitSetTerminal(kTestAvatar);
  od_set_cursor(23, 80);
  od_get_cursor(&nRow, &nColumn);
  EXPECT_EQ(23, nRow);
  EXPECT_EQ(80, nColumn);
  EXPECT_EQ(ERR_NONE, od_control.error_code);
}

TEST_F(Output, GetCursorWithoutPlaces) {
  // With nowhere to put either value the call is an error, unlike the calls with a single null
  // pointer in CursorMovesModel.
  od_get_cursor(nullptr, nullptr);
  EXPECT_EQ(ERR_PARAMETER, od_control.error_code);
}

/* Text to column 80 on row 1, then the cursor back to column 3. */
void WriteFullRowThenColumn3(void) {
  od_disp_str("ABCDEF");
  od_set_cursor(1, 80);
  od_putch('Z');
  // An absolute move, so the result does not depend on where the cursor went after the write in
  // column 80.
  od_set_cursor(1, 3);
}

TEST_F(Output, ClearLineClearsModelToTheEnd) {
  WriteFullRowThenColumn3();
  od_clr_line();
  // Columns 3 to 80 are blanked, 78 cells including the 'Z' in the last column, and the cursor
  // does not move.
  EXPECT_EQ("AB" + std::string(78, ' '), ModelRow(1, 1, 80));
  int nRow = 0, nColumn = 0;
  od_get_cursor(&nRow, &nColumn);
  EXPECT_EQ(1, nRow);
  EXPECT_EQ(3, nColumn);
}

TEST_F(Output, PlainClearLineSparesTheLastColumn) {
  WriteFullRowThenColumn3();
  TestKitDiscard();
  // Switched only after the row is written, because od_set_cursor is refused for a plain caller
  // and the 'Z' could not be placed that way.
  TestKitSetTerminal(kTestPlain);
  od_clr_line();
  // From column 3 the spaces cover columns 3 to 79, which is 77, and as many backspaces bring the
  // cursor back to column 3.
  EXPECT_EQ(std::string(77, ' ') + std::string(77, '\b'), TestKitRead());
  // The 'Z' survives: a space written in column 80 could move the cursor to the next line, from
  // where backspaces would not reliably return.
  EXPECT_EQ("AB" + std::string(77, ' ') + "Z", ModelRow(1, 1, 80));
  EXPECT_EQ(std::string(80, ' '), ModelRow(2, 1, 80)); /* no wrap onto the next line */
  int nRow = 0, nColumn = 0;
  od_get_cursor(&nRow, &nColumn);
  EXPECT_EQ(1, nRow);
  EXPECT_EQ(3, nColumn);
}

/* ---- draining ---- */

TEST_F(Output, WaitDrainReturnsOnceSent) {
  const std::string text(20000, 'd');
  od_disp_str(text.c_str());
  const auto start = std::chrono::steady_clock::now();
  // Both drains fall within one timing, so neither the -1 call nor the one with a limit may linger
  // once the output has gone.
  ODWaitDrain(-1);
  ODWaitDrain(5000);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(2));
  // Draining must not drop output either: all 20000 bytes have to reach the peer.
  EXPECT_EQ(text.size(), TestKitRead().size());
}

}  // namespace
