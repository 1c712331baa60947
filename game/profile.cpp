/*
** profile.cpp - the caller's profile file and the screens that confirm or create a survivor.
**
** The file is one line, "handle<TAB>gender<TAB>class". It is replaced whole through a temporary
** file and a rename, so a crash or a second node never leaves half a line behind. A caller who
** hangs up part-way through the screens leaves the file as it was: nothing is saved unless every
** choice was made.
*/
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "doorkit.h"
#include "hx_os.h"
#include "keyinput.h"
#include "profile.h"
#include "screen.h"
#include "state.h"

namespace hollox {

/* A class line; %s, where there is one, takes the month's word for what the bonus is on. */
struct tClassLine {
  const char *format;
  int colour;
};

static constexpr tClassLine class_lines[kClassCount] = {
    {"[1] CARVER     +4 %s damage", 11},    {"[2] WARDEN     +20 starting %s", 10},
    {"[3] ALCHEMIST  +12 starting %s", 14}, {"[4] SCOUT      +15 starting stamina", 13},
    {"[5] MEDIUM     +1 starting clue", 15},
};

/* ---- the file ---- */

/*
** Parses one profile line (line feed already removed). The class is compared as unsigned so a
** negative value is refused along with anything above 4.
*/
static int profile_parse(const char *line, char *handle, int *out_gender, int *out_class) {
  int parsed_gender = 0;
  int parsed_class = 0;
  if (sscanf(line, "%127[^\t]\t%d\t%d", handle, &parsed_gender, &parsed_class) != 3) return 0;
  if ((unsigned)parsed_class >= (unsigned)kClassCount) return 0;
  /* The line editor only takes 32-126; anything else is a damaged file, and its bytes would reach
  ** the caller's terminal when the handle is drawn. */
  for (const char *p = handle; *p; ++p)
    if ((unsigned char)*p < 32 || (unsigned char)*p > 126) return 0;
  *out_gender = parsed_gender;
  *out_class = parsed_class;
  return 1;
}

/* Reads the first line of the file, at most 255 characters, without its line end. */
static int read_first_line(const char *path, char *line, size_t size) {
  FILE *file = fopen(path, "r");
  if (file == nullptr) return 0;
  int ok = fgets(line, (int)size, file) != nullptr;
  fclose(file);
  if (!ok) return 0;
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  return 1;
}

/* A file that is missing, unreadable or malformed counts as no profile and changes nothing. */
int profile_load(void) {
  char line[kProfileLineMax + 1];
  char handle[128];
  int loaded_gender = 0;
  int loaded_class = 0;
  if (profile_path[0] == '\0') return 0;
  if (!read_first_line(profile_path, line, sizeof line)) return 0;
  if (!profile_parse(line, handle, &loaded_gender, &loaded_class)) return 0;
  snprintf(run_state.display_handle, sizeof run_state.display_handle, "%s", handle);
  run_state.gender = loaded_gender;
  run_state.player_class = loaded_class;
  make_plain_handle(run_state.display_handle);
  return 1;
}

/*
** Writes text to "<path>.tmp" and renames it over path, so readers see the old file or the new
** one, never a mix. Any failure removes the temporary file and leaves path untouched.
*/
static int write_file_atomic(const char *path, const char *text) {
  char temp_path[160];
  if (snprintf(temp_path, sizeof temp_path, "%s.tmp", path) >= (int)sizeof temp_path) return 0;
  FILE *file = fopen(temp_path, "w");
  if (file == nullptr) return 0;
  int ok = fputs(text, file) >= 0;
  ok = fflush(file) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (ok && hx_os_replace(temp_path, path) != HX_OS_REPLACE_FAILED) return 1;
  remove(temp_path);
  return 0;
}

/* The whole file is the one line; a caller without an identity has nowhere to save. */
int profile_save(void) {
  char line[sizeof run_state.display_handle + 32];
  if (profile_path[0] == '\0') return 0;
  snprintf(line, sizeof line, "%s\t%d\t%d\n", run_state.display_handle, run_state.gender,
           run_state.player_class);
  return write_file_atomic(profile_path, line);
}

/* ---- key waits ---- */

/*
** Waits for a key whose upper-case form is in keys, and returns that form. 0 once the carrier is
** gone: the flow then gives up without saving.
*/
static int wait_choice(const char *keys) {
  for (;;) {
    if (!od_carrier()) return 0;
    int ch = game_key_upper(kKeyWaitForever);
    if (ch <= 0) continue;
    if (strchr(keys, ch) != nullptr) return ch;
  }
}

/*
** Reads the handle line into line (at most 55 characters), echoing as it goes. 1 when the caller
** ended the line, 0 when the carrier went first.
*/
static int edit_line(char *line) {
  size_t length = 0;
  line[0] = '\0';
  for (;;) {
    if (!od_carrier()) return 0;
    int ch = game_key(kKeyWaitForever);
    if (ch == '\r' || ch == '\n') {
      od_disp_str("\n\r");
      return 1;
    }
    if (ch == 8 || ch == 127) {
      if (length > 0) {
        line[--length] = '\0';
        od_disp_str("\b \b");
      }
      continue;
    }
    if (ch < 32 || ch > 126 || length >= kHandleInputMax) continue;
    char echo[2] = {(char)ch, '\0'};
    line[length++] = (char)ch;
    line[length] = '\0';
    od_disp_str(echo);
  }
}

/* ---- screens ---- */

/* The found profile: 'C' keeps it, 'N' creates a new one, 0 when the carrier went. */
static int confirm_existing(void) {
  header("WELCOME BACK");
  put(3, 5, 14, "YOUR SURVIVOR PROFILE WAS FOUND:");
  render_handle(4, 8, run_state.display_handle);
  put(3, 11, 11, "[C] CONTINUE WITH THIS SURVIVOR");
  put(3, 13, 7, "[N] CREATE A NEW SURVIVOR");
  return wait_choice("CN");
}

/* The handle entry screen with its colour key (no art); leaves the cursor after the prompt. */
static void show_handle_entry(void) {
  header("CHOOSE YOUR SURVIVOR");
  put(3, 4, 14, "PIPE COLOR KEY - TYPE CODES");
  put(3, 5, 14, "INTO YOUR HANDLE:");
  for (int n = 1; n <= 15; ++n) {
    char code[8];
    snprintf(code, sizeof code, "|%02d", n);
    put((n - 1) % 5 * 8 + 3, (n - 1) / 5 * 2 + 6, n, code);
  }
  put_wide(3, 13, 7, "Up to 24 visible characters; color codes do not count.");
  put(3, 15, 11, "Example: |04Sti|01ng|04Ray");
  put(3, 17, 11, "> ");
}

/*
** Asks for a handle until the caller keeps one; then display_handle and player hold it. 0 when
** the carrier went before a handle was kept.
*/
static int choose_handle(void) {
  char line[kHandleInputMax + 1];
  for (;;) {
    show_handle_entry();
    if (!edit_line(line)) return 0;
    if (line[0] == '\0') strcpy(line, "TRAVELER");
    header("HANDLE PREVIEW");
    put(3, 6, 14, "YOUR NAME WILL LOOK LIKE THIS:");
    render_handle(5, 9, line);
    put(3, 13, 11, "[Y] YES, KEEP IT    [N] CHANGE IT");
    int key = wait_choice("YN");
    if (key == 0) return 0;
    if (key == 'Y') {
      snprintf(run_state.display_handle, sizeof run_state.display_handle, "%s", line);
      make_plain_handle(run_state.display_handle);
      return 1;
    }
  }
}

/* M or F; 0 when the carrier went. */
static int choose_gender(void) {
  header("SURVIVOR IDENTITY");
  put(3, 6, 14, "CHOOSE M / F (COSMETIC ONLY)");
  int key = wait_choice("MF");
  if (key == 0) return 0;
  run_state.gender = key == 'F';
  return 1;
}

/* Keys 1-5; 0 when the carrier went. */
static int choose_class(void) {
  header("CHOOSE YOUR CLASS");
  const season_wording *pWords = season_words();
  const char *bonus_on[kClassCount] = {pWords->attack, pWords->gauge_lower, pWords->money_lower, "", ""};
  for (int i = 0; i < kClassCount; ++i) {
    char line[64];
    snprintf(line, sizeof line, class_lines[i].format, bonus_on[i]);
    put(3, 5 + i * 2, class_lines[i].colour, line);
  }
  int key = wait_choice("12345");
  if (key == 0) return 0;
  run_state.player_class = key - '1';
  return 1;
}

/* Nothing is retried: the survivor stays in effect for this visit only. */
static void show_save_error(void) {
  header("PROFILE SAVE ERROR");
  put_wide(3, 7, 12, "Profile save failed: check caller ID/permissions.");
  waitc();
}

/*
** A found profile is offered first; otherwise, or on 'N', the caller makes a new survivor, which
** is saved only once every choice is made. A lost carrier at any wait ends the flow at once and
** writes nothing; the kit ends the session.
*/
void profile_setup(void) {
  if (profile_load()) {
    int key = confirm_existing();
    if (key != 'N') return;
  }
  if (!choose_handle() || !choose_gender() || !choose_class()) return;
  if (!profile_save()) show_save_error();
}

} // namespace hollox
