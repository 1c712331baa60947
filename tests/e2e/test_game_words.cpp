/*
** Every screen the game draws, in every month, read off a libvterm terminal fed with what the door
** sent: no text is cut inside a word, beside the art panel or anywhere else; wrapped clues leave
** the stage menu alone; and the words for health, money and the attack follow the month.
**
** "Cut inside a word" is judged against the game's own texts: every string literal of the game
** sources is split into words, and each word on the screen, and each pair of neighbouring words,
** must be one of theirs (with the clues and discoveries the calendar makes by rule). A cut leaves a stump ("tomorr", "8/") or a pair no text has ("(18 damage"
** without its bracket). Numbers count as one kind of word, and "%s" stands for any word.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "calendar.h"
#include "combat.h"
#include "daily.h"
#include "doorkit.h"
#include "gameenv.h"
#include "hall.h"
#include "kitsession.h"
#include "lobby.h"
#include "profile.h"
#include "puzzle.h"
#include "run.h"
#include "scores.h"
#include "screen.h"
#include "state.h"
#include "testnet.h"
#include "vtscreen.h"

using namespace hollox;

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] const auto *const pEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameSessionEnvironment(kGameSessionKeep));

/* ---- the game's own texts ---- */

/* Digits become "#" and printf conversions "#" (numbers) or "%s" (any word). */
std::string Normalise(const std::string &word) {
  static const std::regex conversion("%[-+ 0-9.*]*([dsu])");
  static const std::regex digits("[0-9]+");
  std::string out;
  std::sregex_iterator it(word.begin(), word.end(), conversion), end;
  size_t at = 0;
  for (; it != end; ++it) {
    out += std::regex_replace(word.substr(at, (size_t)it->position() - at), digits, "#");
    out += (*it)[1] == "s" ? "%s" : "#";
    at = (size_t)(it->position() + it->length());
  }
  return out + std::regex_replace(word.substr(at), digits, "#");
}

/* Words of a text: runs of printable ASCII between blanks; other bytes separate words too. */
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char ch : text) {
    if (ch > ' ' && ch < 127) {
      word += (char)ch;
    } else if (!word.empty()) {
      words.push_back(Normalise(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(Normalise(word));
  return words;
}

/* The string literals of one C++ source, adjacent pieces joined; comments and characters skipped. */
std::vector<std::string> Literals(const std::string &source) {
  std::vector<std::string> literals;
  std::string current;
  bool open = false; /* current may still be continued by an adjacent literal */
  size_t i = 0;
  auto finish = [&] {
    if (open) literals.push_back(current);
    current.clear();
    open = false;
  };
  while (i < source.size()) {
    char ch = source[i];
    if (ch == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
    } else if (ch == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (ch == '\'') {
      for (++i; i < source.size() && source[i] != '\''; ++i)
        if (source[i] == '\\') ++i;
      ++i;
      finish();
    } else if (ch == '"') {
      for (++i; i < source.size() && source[i] != '"'; ++i) {
        char c = source[i];
        if (c == '\\' && i + 1 < source.size()) {
          char e = source[++i];
          if (e == 'x') {
            current += '\x80'; /* a CP437 graphic: no part of a word */
            while (i + 1 < source.size() && isxdigit((unsigned char)source[i + 1])) ++i;
          } else {
            current += e == 'n' || e == 't' || e == 'r' ? ' ' : e;
          }
        } else {
          current += c;
        }
      }
      ++i;
      open = true;
    } else {
      if (!isspace((unsigned char)ch)) finish();
      ++i;
    }
  }
  finish();
  return literals;
}

struct tCorpus {
  std::set<std::string> words;
  std::set<std::pair<std::string, std::string>> pairs;
  std::vector<std::regex> patterns; /* words holding "%s" */

  void Add(const std::string &text) {
    std::vector<std::string> w = Words(text);
    for (size_t i = 0; i < w.size(); ++i) {
      words.insert(w[i]);
      if (i + 1 < w.size()) pairs.insert({w[i], w[i + 1]});
    }
  }
  /*
  ** The game words a screen word may stand for: itself, every pattern such as "%s:" it fills, and
  ** a bare "%s" when it can be an argument (a word of letters, not a number with brackets).
  ** Empty when it is no word of the game's at all.
  */
  std::vector<std::string> Forms(const std::string &word) const {
    std::vector<std::string> forms;
    if (words.count(word)) forms.push_back(word);
    size_t k = 0;
    for (const std::string &w : words) {
      if (w.find("%s") == std::string::npos) continue;
      bool bare = w.find_first_not_of("%s") == std::string::npos; /* "%s", "%s%s": any word */
      if (!bare && std::regex_match(word, patterns[k])) forms.push_back(w);
      ++k;
    }
    if (!forms.empty() && word.find('#') == std::string::npos) forms.push_back("%s");
    return forms;
  }
};

/* One pattern for each word holding "%s", in the order of the word set. */
void MakePatterns(tCorpus *pCorpus) {
  pCorpus->patterns.clear();
  for (const std::string &w : pCorpus->words) {
    if (w.find("%s") == std::string::npos) continue;
    std::string pattern;
    for (size_t at = 0; at < w.size(); ++at) {
      if (w.compare(at, 2, "%s") == 0) {
        pattern += ".+";
        ++at;
      } else if (isalnum((unsigned char)w[at])) {
        pattern += w[at];
      } else {
        pattern += std::string("\\") + w[at];
      }
    }
    pCorpus->patterns.emplace_back(pattern);
  }
}

const tCorpus &GameTexts() {
  static tCorpus corpus;
  static bool made = false;
  if (made) return corpus;
  for (const auto &entry : fs::directory_iterator(HOLLOX_GAME_SOURCES)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    for (const std::string &literal : Literals(text.str())) corpus.Add(literal);
  }
  /* The regular months' clues and discoveries are made by rules at run time. */
  for (int month = 0; month < kSeasonCount; ++month)
    for (int stage = 0; stage < kStageCount; ++stage) {
      corpus.Add(season_clue(month, stage));
      corpus.Add(season_discovery(month, stage));
    }
  MakePatterns(&corpus);
  made = true;
  return corpus;
}

/* Numbers and their punctuation ("#", "#/#", "#:") join any word: they come from %d. */
bool IsNumber(const std::string &word) {
  static const std::regex number("[-+]?#(/#)?[:.,]?");
  return std::regex_match(word, number);
}

/* ---- the screens ---- */

/* One screen as the caller saw it just before the next clear, with where it came from. */
struct tShot {
  std::string where;
  std::vector<std::string> rows; /* 24 rows of 80 cells, UTF-8 */
  bool art = false;               /* the art panel was drawn */
  std::string dump;
};

/* Takes the door's output since the last call and cuts it into screens at every clear. */
class ScreenRecorder {
public:
  ScreenRecorder() : screen(VtScreenNew()) {}
  ~ScreenRecorder() { VtScreenFree(screen); }

  void Collect(const std::string &where, std::vector<tShot> *pShots) {
    std::string sent = SentWhenQuiet();
    static const std::string kClear = "\x1b[2J";
    size_t at = 0;
    for (;;) {
      size_t clear = sent.find(kClear, at);
      size_t length = clear == std::string::npos ? sent.size() - at : clear - at;
      VtScreenFeed(screen, sent.substr(at, length));
      drawn = drawn || length > 0;
      if (clear == std::string::npos) break;
      Shoot(where, pShots);
      at = clear;
      VtScreenFeed(screen, kClear);
      at += kClear.size();
    }
    Shoot(where, pShots);
  }

private:
  static std::string SentWhenQuiet() {
    size_t size = (size_t)-1;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      size_t now = TestGameSent().size();
      if (now == size) break;
      size = now;
    }
    std::string sent = TestGameSent();
    TestGameForgetSent();
    return sent;
  }

  /* The screen as it stands, unless nothing was drawn on it since the last shot. */
  void Shoot(const std::string &where, std::vector<tShot> *pShots) {
    if (!drawn) return;
    drawn = false;
    tShot shot;
    shot.where = where;
    bool blank = true;
    for (int row = 1; row <= 24; ++row) {
      std::string text;
      for (int column = 1; column <= 80; ++column) {
        tVtCell cell = VtScreenCell(screen, row, column);
        text += cell.ch >= 32 && cell.ch < 127 ? (char)cell.ch : cell.ch == 0 ? ' ' : '\x80';
        if (cell.ch > 127 && row >= 4 && row <= 17 && column >= 47) shot.art = true;
      }
      if (text.find_first_not_of(' ') != std::string::npos) blank = false;
      shot.rows.push_back(text);
    }
    if (blank) return;
    shot.dump = VtScreenDump(screen);
    pShots->push_back(shot);
  }

  tVtScreen *screen;
  bool drawn = false;
};

/* What is wrong with the words of one shot; empty when every word is whole. */
std::vector<std::string> CutWords(const tShot &shot) {
  const tCorpus &corpus = GameTexts();
  std::vector<std::string> faults;
  for (int row = 1; row <= 24; ++row) {
    if (row == 2) continue; /* the decoration and the BBS name, cut to 20 by design */
    std::string text = shot.rows[(size_t)row - 1];
    if (shot.art && row >= 3 && row <= 22) text = text.substr(0, 45);
    /* Graphics (gauge cells, art) part texts as a gap does. */
    for (size_t at; (at = text.find('\x80')) != std::string::npos;) text.replace(at, 1, "  ");
    /* Two blanks or more part the texts of separate calls; one blank parts words of one text. */
    static const std::regex gap("  +");
    for (std::sregex_token_iterator it(text.begin(), text.end(), gap, -1), end; it != end; ++it) {
      std::vector<std::string> words = Words(*it);
      std::vector<std::vector<std::string>> forms;
      for (const std::string &word : words) {
        forms.push_back(IsNumber(word) ? std::vector<std::string>{word} : corpus.Forms(word));
        if (!IsNumber(word) && forms.back().empty())
          faults.push_back("row " + std::to_string(row) + ": \"" + word + "\" in \"" + it->str() + "\"");
      }
      for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (IsNumber(words[i]) || IsNumber(words[i + 1])) continue;
        bool known = false;
        for (const std::string &a : forms[i])
          for (const std::string &b : forms[i + 1]) known = known || corpus.pairs.count({a, b}) > 0;
        if (!known && !forms[i].empty() && !forms[i + 1].empty())
          faults.push_back("row " + std::to_string(row) + ": \"" + words[i] + " " + words[i + 1] +
                           "\" in \"" + it->str() + "\"");
      }
    }
  }
  return faults;
}

/* ---- the game, screen by screen ---- */

class MonthScreens : public ::testing::Test {
protected:
  void SetUp() override {
    TestKitSetTerminal(kTestAnsi);
    od_clear_keybuffer();
    TestKitDiscard();
    sound_enabled = 0;
    run_state.in_adventure = 1;
    run_state.quit_requested = 0;
    strcpy(bbs_name, "Q-FEN ONLINE");
    fs::create_directories(dir + "/data");
    fs::current_path(dir);
  }
  void TearDown() override {
    std::error_code error;
    fs::current_path(fs::temp_directory_path(), error);
    fs::remove_all(dir, error);
  }

  /* The caller's keys, then the screen function; its screens are taken by Collect. */
  template <typename F> void Play(const std::string &keys, F draw) {
    if (!keys.empty()) {
      ASSERT_EQ(TestSocketSendText(TestKitPeer(), keys), 1);
    }
    draw();
    run_state.quit_requested = 0;
  }

  void FreshSurvivor() {
    run_state.hp = 100;
    run_state.energy = 100;
    run_state.coins = 60;
    run_state.weapon = 0;
    run_state.blade_upgrade = run_state.armor_upgrade = run_state.lantern_upgrade = 0;
    run_state.score = 12225;
    run_state.keys = 3;
    run_state.clues = 2;
    run_state.shield = 0;
  }

  /* Every screen of a month that the stages, fights, trunk, seals, dailies and ends show. */
  void PlayMonth(int month, int day) {
    season_bind_time(TestDay2026(month, day));
    run_state.Halloween_mode = season_is_halloween_night();
    const std::string m = seasons[month].month_name + std::string(" ") + std::to_string(day);
    run_state.player_class = 1; /* a WARDEN: no heavy-hit flashes to wait through */
    profile_path[0] = '\0';
    Play("\ryf1c", [] { profile_setup(); });
    Play("c1cq", [] { run_story(); });
    for (int s = 0; s < kStageCount; ++s) {
      run_state.level = s;
      FreshSurvivor();
      Play("", [] { scene(stage_clues[run_state.level]); });
      run_state.exploration_count[s] = 0;
      Play("c", [] { explore(); });
      run_state.exploration_count[s] = 3;
      Play("cc", [] { explore(); });
      run_state.puzzle_solved[s] = 0;
      char question[kPuzzleQuestionMax];
      const char right = puzzle_question(question, (int)sizeof question);
      Play(std::string(right == '1' ? "2" : "1") + "c" + right + "c" + "c", [] {
        puzzle();
        puzzle();
        puzzle();
      });
      Play("4c", [] { trunk(); });
      FreshSurvivor();
      Play("q", [] { combat(); });
    }
    run_state.level = 2;
    FreshSurvivor();
    run_state.energy = 5;
    Play("1" "2" "3" "5" "4" "q", [] { combat(); });
    FreshSurvivor();
    run_state.blade_upgrade = 500;
    Play("1c", [] { combat(); });
    for (int d = 1; d <= 8; ++d) {
      FreshSurvivor();
      Play(d % 2 ? "1c" : "2c", [d] { daily_story(d); });
    }
    Play("2", [] { daily_shadow_choice(); });
    for (int status : {(int)kScoreSaved, (int)kScoreSavedWithWarning, (int)kScoreSaveFailed})
      Play("c", [status] { score_result_screen(status); });
    Play("c", [] { daily_unavailable_screen(); });
    if (run_state.Halloween_mode) {
      FreshSurvivor();
      Play("11c", [] { halloween_finale(); });
    }
    recorder.Collect(m, &shots);
  }

  std::string dir = (fs::temp_directory_path() / ("hollox-words-" + std::to_string(getpid()))).string();
  ScreenRecorder recorder;
  std::vector<tShot> shots;
};

/* Faults of all shots, at most a few with their screens, for the failure message. */
std::string Report(const std::vector<tShot> &shots, size_t *pnFaults) {
  std::string report;
  size_t shown = 0;
  *pnFaults = 0;
  for (const tShot &shot : shots) {
    std::vector<std::string> faults = CutWords(shot);
    *pnFaults += faults.size();
    if (faults.empty() || shown >= 5) continue;
    ++shown;
    report += "\n" + shot.where + ":\n";
    for (const std::string &fault : faults) report += "  " + fault + "\n";
    report += shot.dump;
  }
  return report;
}

/* The checker itself finds the cuts it is there for, and takes whole texts. */
TEST(WholeWordCheck, FindsStumpsAndBrokenPairsButTakesWholeTexts) {
  auto faultsOf = [](const std::string &row, bool art) {
    tShot shot;
    shot.art = art;
    shot.rows.assign(24, std::string(80, ' '));
    shot.rows[6] = row + std::string(80 - row.size(), ' ');
    return CutWords(shot).size();
  };
  EXPECT_GT(faultsOf("   Already played or running. Return tomorr", false), 0u);
  EXPECT_GT(faultsOf("  [1] CANDY BOMB       7 candy   (18 damage", false), 0u);
  EXPECT_GT(faultsOf("     FINAL SCORE: 12225    BOSS REACHED: 8/", false), 0u);
  EXPECT_GT(faultsOf("  Copper Crow guards the next seal. Break t", true), 0u);
  EXPECT_EQ(faultsOf("   Already played or running. Return tomorrow.", false), 0u);
  EXPECT_EQ(faultsOf("     FINAL SCORE: 12225    BOSS REACHED: 8/8", false), 0u);
  EXPECT_EQ(faultsOf("  BOSS: COPPER CROW", true), 0u);
}

TEST_F(MonthScreens, NoScreenOfAnyMonthCutsAWord) {
  for (int month = 0; month < kSeasonCount; ++month) ASSERT_NO_FATAL_FAILURE(PlayMonth(month, 15));
  ASSERT_NO_FATAL_FAILURE(PlayMonth(kOctober, 31));
  Play("c", [] { hall(); });
  Play("G", [] { october_welcome(); });
  Play("", [] { draw_lobby(); }); /* the month of the clock */
  recorder.Collect("hall and lobby", &shots);
  ASSERT_GT(shots.size(), 12u * 8u * 6u);
  size_t faults = 0;
  std::string report = Report(shots, &faults);
  EXPECT_EQ(faults, 0u) << report;
}

/* The clue of every stage wraps beside the art in rows 5-7, clear of the menu from row 9. */
TEST_F(MonthScreens, StageCluesWrapWholeAboveTheMenu) {
  for (int month = 0; month < kSeasonCount; ++month) {
    season_bind_time(TestDay2026(month, 15));
    shots.clear();
    for (int s = 0; s < kStageCount; ++s) {
      run_state.level = s;
      Play("", [] { scene(stage_clues[run_state.level]); });
    }
    recorder.Collect(seasons[month].month_name, &shots);
    ASSERT_EQ(shots.size(), (size_t)kStageCount);
    for (int s = 0; s < kStageCount; ++s) {
      const tShot &shot = shots[(size_t)s];
      std::string shown;
      for (int row = 5; row <= 8; ++row) {
        std::string side = shot.rows[(size_t)row - 1].substr(2, 41);
        side.erase(side.find_last_not_of(' ') + 1);
        if (!side.empty()) shown += (shown.empty() ? "" : " ") + side;
      }
      EXPECT_EQ(shown, stage_clues[s]) << shot.dump;
      EXPECT_EQ(shot.rows[7].find_first_not_of(' ', 0) >= 45, true) << "row 8 stays free\n" << shot.dump;
    }
  }
  /* The example of a cut that was: March's first clue, now whole across two rows. */
  season_bind_time(TestDay2026(2, 15));
  run_state.level = 0;
  Play("", [] { scene(stage_clues[0]); });
  recorder.Collect("March", &shots);
  EXPECT_EQ(shots.back().rows[4].substr(2, 41), "Copper Crow guards the next seal. Break  ");
  EXPECT_EQ(shots.back().rows[5].substr(2, 41), "the vault and return the first rain.     ");
}

/* October says SANITY, candy and carving; every other month HEALTH, tokens and strike. */
TEST_F(MonthScreens, HealthMoneyAndAttackFollowTheMonth) {
  static const std::regex october_words("\\b(SANITY|sanity|CANDY|candy|carving|CARVE)\\b");
  static const std::regex regular_words("\\b(HEALTH|health|TOKENS|tokens|strike|STRIKE)\\b");
  for (int month : {0, 5, (int)kOctober, 11}) {
    shots.clear();
    ASSERT_NO_FATAL_FAILURE(PlayMonth(month, 15));
    std::set<std::string> seenOctober, seenRegular;
    for (const tShot &shot : shots) {
      for (const std::string &row : shot.rows) {
        for (std::sregex_iterator it(row.begin(), row.end(), october_words), end; it != end; ++it)
          seenOctober.insert((*it)[1]);
        for (std::sregex_iterator it(row.begin(), row.end(), regular_words), end; it != end; ++it)
          seenRegular.insert((*it)[1]);
      }
    }
    SCOPED_TRACE(seasons[month].month_name);
    if (month == kOctober) {
      EXPECT_EQ(seenOctober, (std::set<std::string>{"SANITY", "sanity", "CANDY", "candy", "carving", "CARVE"}));
      EXPECT_TRUE(seenRegular.empty()) << *seenRegular.begin();
    } else {
      EXPECT_TRUE(seenOctober.empty()) << *seenOctober.begin();
      EXPECT_EQ(seenRegular, (std::set<std::string>{"HEALTH", "health", "TOKENS", "tokens", "strike", "STRIKE"}));
    }
  }
}

} // namespace
