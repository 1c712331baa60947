/*
** The pictures, their colour effects, the explosion and ANSI music over a real socket session:
** the picture data keep their format, the kit's screen model shows each cell as drawn, and the
** music bytes are exact.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "art.h"
#include "calendar.h"
#include "doorkit.h"
#include "gameenv.h"
#include "kitsession.h"
#include "pngwrite.h"
#include "screen.h"
#include "state.h"

using namespace hollox;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(0));

int Attr(int fg, int bg) { return (bg * 16 + fg) & 0xFF; }

class Art : public ::testing::Test {
protected:
  void SetUp() override {
    TestGameClearScreen();
    sound_enabled = 0;
    season_index = 0;
  }
};

/* ---- picture data ---- */

TEST(ArtData, MonthPicturesUseOnlyBlockCellsInRange) {
  std::set<std::string> distinct;
  for (int m = 0; m < 12; ++m) {
    std::string bytes;
    int coloured = 0;
    for (int r = 0; r < kArtRows; ++r)
      for (int c = 0; c < kArtColumns; ++c) {
        const art_cell &cell = seasonal_art[m].cells[r][c];
        EXPECT_TRUE(cell.ch == 0xDB || cell.ch == 0xDF || cell.ch == 0xDC) << m << ":" << r << "," << c;
        EXPECT_LE(cell.fg, 15) << m << ":" << r << "," << c;
        EXPECT_LE(cell.bg, 7) << m << ":" << r << "," << c;
        coloured += cell.fg != 0 || cell.bg != 0;
        bytes += (char)cell.ch;
        bytes += (char)cell.fg;
        bytes += (char)cell.bg;
      }
    EXPECT_GT(coloured, kArtRows * kArtColumns / 4) << "month " << m << " is mostly empty";
    distinct.insert(bytes);
  }
  EXPECT_EQ(distinct.size(), 12u) << "every month has its own picture";
  static_assert(sizeof(art_cell) == 3 && sizeof(pixel_cell) == 2);
}

TEST(ArtData, CreatureUsesItsColoursWithBodyEyesStemAndMoon) {
  const std::set<int> allowed = {0, 2, 6, 7, 8, 14, 15};
  int brown = 0, yellow = 0, green = 0, moon = 0;
  for (int r = 0; r < kArtRows; ++r)
    for (int c = 0; c < kArtColumns; ++c)
      for (int colour : {hollox_pixels.cells[r][c].upper, hollox_pixels.cells[r][c].lower}) {
        EXPECT_TRUE(allowed.count(colour)) << r << "," << c << ": " << colour;
        brown += colour == 6;
        yellow += colour == 14;
        green += colour == 2;
        moon += colour == 7 && r < 6 && c < 10;
      }
  EXPECT_GT(brown, 300) << "the body is the largest part";
  EXPECT_GT(yellow, 20);
  EXPECT_GT(green, 4);
  EXPECT_GT(moon, 20) << "a grey moon at the upper left";
}

/* ---- harvest_color ---- */

TEST(HarvestColor, AppliesBodyRulesAndVariants) {
  struct Case {
    int colour, row, column, variant, want;
  } cases[] = {
      {6, 12, 14, 0, 0},  /* carving line: row 11-15, column divisible by 7 */
      {6, 0, 0, 0, 4},    /* outer column, row + column divisible by 4 */
      {6, 0, 1, 0, 6},    /* outer column otherwise */
      {6, 0, 18, 0, 14},  /* middle column, divisible by 9 */
      {6, 0, 17, 0, 6},
      {6, 0, 7, 0, 6},    /* between: plain brown */
      {2, 3, 4, 0, 10},
      {2, 3, 5, 0, 2},
      {14, 8, 3, 1, 15},  /* variant 1 whitens yellow in rows 7-12 */
      {14, 6, 3, 1, 14},
      {14, 13, 3, 1, 14},
      {14, 8, 3, 0, 14},
      {6, 0, 13, 2, 12},  /* variant 2: divisible by 13 */
      {6, 12, 14, 2, 12}, /* ... even over a carving line */
      {6, 0, 12, 2, 6},
      {6, 5, 5, 3, 15},   /* variant 3: divisible by 5 */
      {6, 5, 6, 3, 6},
      {6, 1, 2, 4, 0},    /* variant 4: column + 3 x row divisible by 5 */
      {6, 0, 13, 4, 6},
      {7, 0, 5, 4, 0},
      {7, 0, 1, 4, 7},
      {2, 1, 2, 4, 0},
      {8, 2, 3, 0, 8},
      {15, 0, 0, 0, 15},
  };
  for (const Case &c : cases)
    EXPECT_EQ(harvest_color(c.colour, c.row, c.column, c.variant), c.want)
        << "(" << c.colour << ", " << c.row << ", " << c.column << ", " << c.variant << ")";
}

/* ---- drawing ---- */

/* The colours a caller sees in the upper and lower half of a screen cell, blink bit ignored. */
void ShownPixels(int row, int column, int *pUpper, int *pLower) {
  int ch = CharAt(row, column), attr = AttrAt(row, column);
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  *pUpper = ch == 0xDB || ch == 0xDF ? fg : bg;
  *pLower = ch == 0xDB || ch == 0xDC ? fg : bg;
}

/*
** Pixel by pixel the caller sees the creature's colours; only where both pixels of a cell are
** bright and differ is the lower one shown in its dark shade (no blinking background).
*/
TEST_F(Art, CreatureShowsItsColoursPixelByPixel) {
  for (int variant : {0, 1, 2, 3, 4}) {
    SetUp();
    hollox_art(47, 4, variant);
    for (int r = 0; r < kArtRows; ++r)
      for (int c = 0; c < kArtColumns; ++c) {
        const pixel_cell &p = hollox_pixels.cells[r][c];
        int fg = harvest_color(p.upper, r, c, variant), bg = harvest_color(p.lower, r, c, variant);
        if (variant == 3 && (r + c) % 11 == 0) fg = 14, bg = 12;
        if (fg >= 8 && bg >= 8 && fg != bg) bg &= 7;
        int upper = -1, lower = -1;
        ShownPixels(4 + r, 47 + c, &upper, &lower);
        ASSERT_EQ(upper, fg) << variant << ":" << r << "," << c;
        ASSERT_EQ(lower, bg) << variant << ":" << r << "," << c;
      }
    EXPECT_EQ(od_control.current_attribute, 0x07) << "grey on black after the picture";
    /* Variant 3's sparks are yellow over red. */
    if (variant == 3) {
      EXPECT_EQ(CharAt(4, 47), 0xDF);
      EXPECT_EQ(AttrAt(4, 47), 0x4E);
    }
  }
}

/* Classic VGA colours of the sixteen PC colours. */
const uint8_t kVga[16][3] = {{0, 0, 0},       {0, 0, 170},    {0, 170, 0},     {0, 170, 170},
                             {170, 0, 0},     {170, 0, 170},  {170, 85, 0},    {170, 170, 170},
                             {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
                             {255, 85, 85},   {255, 85, 255}, {255, 255, 85},  {255, 255, 255}};

constexpr int kCellPx = 8, kVariantGapPx = 8;

/* Paints the picture area of the screen (rows 4-22, columns 47-76) at x0 of an image kCellPx x 2
** pixels per screen pixel. */
void PaintPicture(std::vector<uint8_t> *pRgb, int nImageWidth, int x0) {
  for (int r = 0; r < kArtRows; ++r)
    for (int c = 0; c < kArtColumns; ++c) {
      int colours[2];
      ShownPixels(4 + r, 47 + c, &colours[0], &colours[1]);
      for (int half = 0; half < 2; ++half)
        for (int y = 0; y < kCellPx; ++y)
          for (int x = 0; x < kCellPx; ++x) {
            size_t at = ((size_t)((2 * r + half) * kCellPx + y) * nImageWidth + x0 + c * kCellPx + x) * 3;
            for (int k = 0; k < 3; ++k) (*pRgb)[at + k] = kVga[colours[half]][k];
          }
    }
}

/*
** No cell of any picture, in any variant, carries the blink bit: terminals that honour it would
** flash the picture. Each picture's five variants are also kept as a PNG in the build tree for a
** person to look at.
*/
TEST_F(Art, NoPictureBlinksInAnyVariant) {
  const int nWidth = 5 * kArtColumns * kCellPx + 4 * kVariantGapPx, nHeight = 2 * kArtRows * kCellPx;
  for (int picture = 0; picture <= 12; ++picture) {
    std::vector<uint8_t> rgb((size_t)nWidth * nHeight * 3, 48);
    for (int variant = 0; variant < 5; ++variant) {
      SetUp();
      if (picture == 12) {
        hollox_art(47, 4, variant);
      } else {
        season_index = picture;
        seasonal_draw(47, variant);
      }
      int blinking = 0;
      for (int r = 0; r < kArtRows; ++r)
        for (int c = 0; c < kArtColumns; ++c) blinking += (AttrAt(4 + r, 47 + c) & 0x80) != 0;
      EXPECT_EQ(blinking, 0) << (picture == 12 ? "creature" : "month " + std::to_string(picture)) << ", variant "
                             << variant;
      PaintPicture(&rgb, nWidth, variant * (kArtColumns * kCellPx + kVariantGapPx));
    }
#ifdef ART_IMAGE_DIR
    std::error_code error;
    std::filesystem::create_directories(ART_IMAGE_DIR, error);
    std::string name = picture == 12 ? "creature" : "month-" + std::to_string(picture + 1);
    EXPECT_TRUE(TestWritePng(std::string(ART_IMAGE_DIR) + "/" + name + ".png", nWidth, nHeight, rgb)) << name;
#endif
  }
}

TEST_F(Art, CreatureEyesTurnWhiteInVariantOne) {
  int checked = 0;
  hollox_art(47, 4, 1);
  for (int r = 7; r <= 12; ++r)
    for (int c = 0; c < kArtColumns; ++c)
      if (hollox_pixels.cells[r][c].upper == 14) {
        EXPECT_EQ(AttrAt(4 + r, 47 + c) & 0x0F, 15) << r << "," << c;
        ++checked;
      }
  EXPECT_GT(checked, 0) << "the eyes sit in rows 7-12";
}

TEST_F(Art, CreatureFollowsItsTopRow) {
  hollox_art(10, 3, 0);
  EXPECT_EQ(CharAt(3, 10), 0xDF);
  EXPECT_EQ(CharAt(21, 39), 0xDB) << "the dark grey ground: two equal bright pixels, a full block";
  EXPECT_EQ(CharAt(22, 10), ' ');
  EXPECT_EQ(CharAt(3, 40), ' ');
}

/* The stored cell after a seasonal variant, as the caller should see it. */
art_cell Expected(const art_cell &stored, int r, int c, int variant) {
  art_cell cell = stored;
  if (variant == 3 && cell.fg != 0 && (r + c) % 9 == 0) cell.fg = 15;
  if (variant == 4 && (r + c) % 3 == 0) cell = art_cell{' ', 0, 0};
  return cell;
}

TEST_F(Art, MonthPicturesAreDrawnOnRowsFourToTwentyTwoWithTheirVariants) {
  for (int m = 0; m < 12; ++m)
    for (int variant : {0, 1, 2, 3, 4}) {
      SetUp();
      season_index = m;
      seasonal_draw(47, variant);
      int blanks = 0;
      for (int r = 0; r < kArtRows; ++r)
        for (int c = 0; c < kArtColumns; ++c) {
          art_cell want = Expected(seasonal_art[m].cells[r][c], r, c, variant);
          ASSERT_EQ(CharAt(4 + r, 47 + c), want.ch) << m << "/" << variant << ":" << r << "," << c;
          ASSERT_EQ(AttrAt(4 + r, 47 + c), Attr(want.fg, want.bg))
              << m << "/" << variant << ":" << r << "," << c;
          blanks += CharAt(4 + r, 47 + c) == ' ';
        }
      if (variant == 4) {
        EXPECT_EQ(blanks, kArtRows * kArtColumns / 3) << "a third disappears";
      }
      EXPECT_EQ(CharAt(3, 47), ' ');
      EXPECT_EQ(CharAt(23, 47), ' ');
    }
}

TEST_F(Art, VariantThreeWhitensColouredForegrounds) {
  season_index = 6;
  seasonal_draw(47, 3);
  int whitened = 0;
  for (int r = 0; r < kArtRows; ++r)
    for (int c = 0; c < kArtColumns; ++c) {
      const art_cell &stored = seasonal_art[6].cells[r][c];
      if ((r + c) % 9 == 0 && stored.fg != 0 && stored.fg != 15) {
        EXPECT_EQ(AttrAt(4 + r, 47 + c) & 0x0F, 15);
        ++whitened;
      }
    }
  EXPECT_GT(whitened, 0);
}

/* Cursor moves in what the door sent. */
int CursorMoves(const std::string &bytes) {
  int moves = 0;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    moves += end != std::string::npos && bytes[end] == 'H';
  }
  return moves;
}

TEST_F(Art, RowsAreSentAsRunsOfEqualColourAndStopAtColumn79) {
  season_index = 11;
  seasonal_draw(47, 0);
  int runs = 0;
  for (int row = 4; row <= 22; ++row)
    for (int column = 47; column <= 76; ++column)
      runs += column == 47 || AttrAt(row, column) != AttrAt(row, column - 1);
  EXPECT_EQ(CursorMoves(TestKitRead()), runs) << "one cursor move per run, not per cell";

  SetUp();
  season_index = 11;
  seasonal_draw(60, 0);
  for (int r = 0; r < kArtRows; ++r) {
    EXPECT_EQ(CharAt(4 + r, 79), seasonal_art[11].cells[r][19].ch);
    EXPECT_EQ(CharAt(4 + r, 80), ' ') << "nothing past column 79";
  }
}

/* ---- music ---- */

TEST_F(Art, TunesAreSentExactlyAndOnlyWhenMusicIsOn) {
  const std::string k220(220, 'C');
  struct Case {
    int sound;
    std::string tune;
    std::string sent;
  } cases[] = {
      {1, "MFT145O4L8CDEFGAB>C", "\x1b[|MFT145O4L8CDEFGAB>C\x0e\x0f"},
      {1, "MFT85O3L4C.P8<G.C", "\x1b[|MFT85O3L4C.P8<G.C\x0e\x0f"},
      {0, "MFT145O4L8CDEFGAB>C", ""},
      {1, "MF" + k220.substr(2), "\x1b[|MF" + k220.substr(2) + "\x0e\x0f"},
      {1, "MF" + k220.substr(1), ""}, /* 221 characters: not played */
  };
  for (const Case &c : cases) {
    SetUp();
    sound_enabled = c.sound;
    play_tune(c.tune.c_str());
    EXPECT_EQ(TestKitRead(), c.sent) << c.sound << " " << c.tune.size();
  }
}

/* ---- explosion ---- */

/*
** What an AVATAR caller receives, cut into frames at each screen clear: the texts sent, each with
** the attribute and position it landed at. AVATAR spells colour and position in fixed bytes.
*/
struct Text {
  int row, column, attr;
  std::string text;
};

std::vector<std::vector<Text>> AvatarFrames(const std::string &bytes, std::string *music) {
  std::vector<std::vector<Text>> frames;
  int attr = 7, row = 1, column = 1;
  size_t i = 0;
  size_t tune = bytes.find("\x1b[|");
  if (tune == 0) {
    size_t end = bytes.find('\x0f');
    *music = bytes.substr(0, end + 1);
    i = end + 1;
  }
  while (i < bytes.size()) {
    unsigned char ch = (unsigned char)bytes[i];
    if (ch == 0x0C) {
      frames.emplace_back();
      ++i;
    } else if (ch == 0x16 && i + 2 < bytes.size() && bytes[i + 1] == 0x01) {
      attr = (unsigned char)bytes[i + 2];
      i += 3;
    } else if (ch == 0x16 && i + 3 < bytes.size() && bytes[i + 1] == 0x08) {
      row = (unsigned char)bytes[i + 2];
      column = (unsigned char)bytes[i + 3];
      i += 4;
    } else {
      std::string text;
      while (i < bytes.size() && bytes[i] != 0x16 && bytes[i] != 0x0C) text += bytes[i++];
      if (!frames.empty()) frames.back().push_back({row, column, attr, text});
      column += (int)text.size();
    }
  }
  return frames;
}

const Text *Find(const std::vector<Text> &frame, int row, int column) {
  for (const Text &t : frame)
    if (t.row == row && t.column == column) return &t;
  return nullptr;
}

TEST_F(Art, DefeatInOctoberFlashesTheLineOverTwelveShakingFrames) {
  const int lefts[12] = {28, 27, 27, 28, 27, 27, 28, 27, 27, 28, 27, 27};
  for (int october : {1, 0}) {
    SetUp();
    TestKitSetTerminal(kTestAvatar);
    season_index = october ? kOctober : 3;
    sound_enabled = 1;
    explosion(1);
    std::string music;
    auto frames = AvatarFrames(TestKitRead(), &music);
    TestKitSetTerminal(kTestAnsi);
    EXPECT_EQ(music, "\x1b[|MFT85O3L4C.P8<G.C\x0e\x0f");
    ASSERT_EQ(frames.size(), 12u);
    const char *line = october ? "THE PUMPKINS HAVE YOUR KEYS NOW." : "THE GUARDIAN CLAIMS YOUR SEALS.";
    for (int i = 0; i < 12; ++i) {
      const Text *title = Find(frames[i], 1, 42);
      ASSERT_NE(title, nullptr) << i;
      EXPECT_EQ(title->text, "THE ADVENTURE ENDS");
      const Text *closing = Find(frames[i], 22, 5);
      ASSERT_NE(closing, nullptr) << i;
      EXPECT_EQ(closing->text, line);
      EXPECT_EQ(closing->attr, i % 2 ? 14 : 12) << "frame " << i;
      EXPECT_NE(Find(frames[i], 3, lefts[i]), nullptr) << "picture from row 3 at column " << lefts[i];
      EXPECT_NE(Find(frames[i], 21, lefts[i]), nullptr) << "its last row on row 21";
    }
  }
}

TEST_F(Art, VictoryPlaysItsTuneAndLine) {
  TestKitSetTerminal(kTestAvatar);
  season_index = 1;
  sound_enabled = 1;
  explosion(0);
  std::string music;
  auto frames = AvatarFrames(TestKitRead(), &music);
  TestKitSetTerminal(kTestAnsi);
  EXPECT_EQ(music, "\x1b[|MFT145O4L8CDEFGAB>C\x0e\x0f");
  ASSERT_EQ(frames.size(), 12u);
  const Text *title = Find(frames[0], 1, 42), *closing = Find(frames[11], 22, 5);
  ASSERT_TRUE(title != nullptr && closing != nullptr);
  EXPECT_EQ(title->text, "THE FINAL SEAL BREAKS!");
  EXPECT_EQ(closing->text, "SOMEONE GET THE MARSHMALLOWS!");
  /* The last frame is the month picture in variant 4 at column 27, so its screen is that. */
  for (int r = 0; r < kArtRows; ++r)
    for (int c = 0; c < kArtColumns; ++c) {
      art_cell want = Expected(seasonal_art[1].cells[r][c], r, c, 4);
      ASSERT_EQ(CharAt(3 + r, 27 + c), want.ch) << r << "," << c;
      ASSERT_EQ(AttrAt(3 + r, 27 + c), Attr(want.fg, want.bg)) << r << "," << c;
    }
}

TEST_F(Art, SilentExplosionSendsNoMusic) {
  sound_enabled = 0;
  explosion(0);
  EXPECT_EQ(TestKitRead().find("\x1b[|"), std::string::npos);
}

} // namespace
