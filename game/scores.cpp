/*
** scores.cpp - the score store: score records, the InterBBS outbox, the bulletins, the daily lock
** file and the daily reservation marker, and the end-of-run result screen.
**
** Several nodes share the game directory, so every write of these files happens while this
** process holds the write-lock directory. The synchroniser reads the outbox without that lock;
** it relies on each line being appended whole by one stdio write at close.
*/
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ODPlat.h"
#include "calendar.h"
#include "gamedir.h"
#include "hx_os.h"
#include "hx_outbox.h"
#include "recordline.h"
#include "scores.h"
#include "screen.h"
#include "state.h"
#include "writelock.h"

namespace hollox {

char daily_reservation[160] = "";
int daily_reserved = 0;

enum {
  kScoreLineMax = 255,  /* longest score line taken; longer ones are skipped whole */
  kRecordLineSize = 512, /* room for any line this file writes (name <= 31, path <= 127) */
  kBulletinPathSize = 64 /* a bulletin's name with ".tmp" */
};

static const char kOutboxPath[] = "data/interbbs-outbox.tsv";
static const char kDailyLockPath[] = "data/daily-lock.tsv";

/* The outbox's per-process event sequence; the first line written carries 1. */
static unsigned long outbox_sequence = 0;

/* The list export_scores ranks; static because 512 records are too big for a small stack. */
static score_record export_list[kScoreListMax];

/* ---- reading ---- */

/* Best first; equal scores keep the order this exchange sort gives them, on every node alike. */
static void sort_scores(score_record *records, int count) {
  for (int i = 0; i < count - 1; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (records[j].score > records[i].score) {
        score_record swap = records[i];
        records[i] = records[j];
        records[j] = swap;
      }
    }
  }
}

/* Loads the first 512 valid lines of a score file, skipping the malformed ones, best first. */
int read_scores(score_record *records, int daily) {
  if (records == nullptr) return 0;
  FILE *file = fopen(daily ? "data/daily.tsv" : "data/story.tsv", "r");
  if (file == nullptr) return 0;
  char line[kScoreLineMax + 3]; /* the line, "\r\n" and the terminator */
  int count = 0;
  int got;
  while (count < kScoreListMax && (got = read_record_line(file, line, sizeof line, kScoreLineMax)) >= 0) {
    if (got == 0) continue;
    score_record *record = &records[count];
    if (sscanf(line, "%31[^\t]\t%63[^\t]\t%d\t%d\t%d", record->date, record->name, &record->score,
               &record->stage, &record->mode) == 5)
      count++;
  }
  fclose(file);
  sort_scores(records, count);
  return count;
}

/* ---- bulletins ---- */

/* One list's pair of bulletin files and the texts they are written with. */
struct bulletin_pair {
  int daily;
  const char *ans_path;
  const char *asc_path;
  const char *ans_heading;
  const char *asc_heading;
  const char *ans_entry; /* rank, name, score[, stage] */
  const char *asc_entry;
};

static const bulletin_pair story_bulletins = {
    0,
    "highscores.ans",
    "highscores.asc",
    "\033[1;36mHARVESTWRATH - HALL OF HORRORS\033[0m\r\n",
    "HARVESTWRATH - HALL OF HORRORS\n",
    "\033[1;33m%2d. %-24.24s\033[0m %8d STAGE %d\r\n",
    "%2d. %-24.24s %8d STAGE %d\n"};

static const bulletin_pair daily_bulletins = {
    1,
    "daily-highscores.ans",
    "daily-highscores.asc",
    "\033[1;35mHOLLOX - DAILY NIGHTMARE TOP SCORES\033[0m\r\n",
    "HOLLOX - DAILY NIGHTMARE TOP SCORES\n",
    "\033[1;33m%2d. %-24.24s\033[0m %8d\r\n",
    "%2d. %-24.24s %8d\n"};

/* Writes one entry line; the daily formats have no stage, and printf ignores the extra one. */
static int write_entry(FILE *file, const char *format, int rank, const score_record *record) {
  return fprintf(file, format, rank, record->name, (int)record->score, (int)record->stage) > 0;
}

/* The name a bulletin is written under before it replaces the bulletin. */
static void bulletin_temporary(const char *path, char *temporary, size_t size) {
  snprintf(temporary, size, "%s.tmp", path);
}

/*
** Rewrites one pair: the heading and the top 20 of the list. The ANSI file is binary (its lines
** carry their own CR LF), the plain one text. Each is written under a temporary name and then
** renamed over the bulletin, so a node killed while saving leaves the old bulletin or the new one,
** never an empty or half file. 1 when both were written, closed and put in place.
*/
static int export_pair(const bulletin_pair *pair) {
  int count = read_scores(export_list, pair->daily);
  char ans_temporary[kBulletinPathSize], asc_temporary[kBulletinPathSize];
  bulletin_temporary(pair->ans_path, ans_temporary, sizeof ans_temporary);
  bulletin_temporary(pair->asc_path, asc_temporary, sizeof asc_temporary);
  FILE *ans = fopen(ans_temporary, "wb");
  FILE *asc = fopen(asc_temporary, "w");
  int ok = ans != nullptr && asc != nullptr;
  ok = ok && fputs(pair->ans_heading, ans) >= 0 && fputs(pair->asc_heading, asc) >= 0;
  for (int i = 0; ok && i < count && i < kBulletinEntries; ++i)
    ok = write_entry(ans, pair->ans_entry, i + 1, &export_list[i]) &&
         write_entry(asc, pair->asc_entry, i + 1, &export_list[i]);
  if (ans != nullptr && fclose(ans) != 0) ok = 0;
  if (asc != nullptr && fclose(asc) != 0) ok = 0;
  ok = ok && hx_os_replace(ans_temporary, pair->ans_path) != HX_OS_REPLACE_FAILED &&
       hx_os_replace(asc_temporary, pair->asc_path) != HX_OS_REPLACE_FAILED;
  remove(ans_temporary); /* left over only after a failure */
  remove(asc_temporary);
  return ok;
}

/* Rewrites the four bulletins, story pair first; 1 when all were written and closed. */
int export_scores(void) {
  if (!export_pair(&story_bulletins)) return 0;
  if (!export_pair(&daily_bulletins)) return 0;
  return 1;
}

/* ---- appending ---- */

/* Appends one ready line in text mode; 1 when it was written and the close succeeded. */
static int append_line(const char *path, const char *line) {
  FILE *file = fopen(path, "a");
  if (file == nullptr) return 0;
  int ok = fputs(line, file) >= 0;
  if (fclose(file) != 0) ok = 0;
  return ok;
}

/* The run's UTC date as the calendar bound it, "yyyymmdd". */
static void score_date(char *date, size_t size) {
  snprintf(date, size, "%04d%02d%02d", season_year, season_index + 1, season_day);
}

/* Appends the score record to path; 1 on success. */
static int append_score_record(const char *path, const char *date, int mode) {
  char line[kRecordLineSize];
  int length = snprintf(line, sizeof line, "%s\t%s\t%d\t%d\t%d\n", date, run_state.player,
                        run_state.score, run_state.level + 1, mode ? 1 : 0);
  if (length <= 0 || (size_t)length >= sizeof line) return 0;
  return append_line(path, line);
}

/*
** Appends the outbox line. The event id is save time, sequence and profile file name, so the hub
** can drop a line the synchroniser sends twice. The time is formatted as 64 bits so it does not
** wrap in 2038 where long is 32 bits. 1 when written and closed.
*/
static int append_outbox_line(const char *date, const char *mode_name) {
  const char *profile_name = profile_path;
  if (strncmp(profile_name, "data/", 5) == 0) profile_name += 5;
  char event[kRecordLineSize];
  int length = snprintf(event, sizeof event, "%" PRId64 "-%lu-%s", (int64_t)time(nullptr), outbox_sequence + 1,
                        profile_name);
  if (length <= 0 || (size_t)length >= sizeof event) return 0;
  char line[kRecordLineSize];
  if (!hx_outbox_line(line, sizeof line, "hollox", date, run_state.player, run_state.score, mode_name, event)) return 0;
  outbox_sequence++;
  return append_line(kOutboxPath, line);
}

/* ---- the daily lock file and the reservation marker ---- */

int daily_lock_holds(FILE *file, const char *who, int stamp) {
  char line[kScoreLineMax + 3];
  int got;
  while ((got = read_record_line(file, line, sizeof line, kScoreLineMax)) >= 0) {
    char name[64];
    int day = 0;
    if (got == 1 && sscanf(line, "%63[^\t]\t%d", name, &day) == 2 && strcmp(name, who) == 0 && day == stamp)
      return 1;
  }
  return 0;
}

/*
** 1 when the daily lock file holds this caller's line for today; a missing file counts as empty.
** Call with the write lock held.
*/
static int daily_lock_has_today(void) {
  FILE *file = fopen(kDailyLockPath, "r");
  if (file == nullptr) return 0;
  int found = daily_lock_holds(file, profile_path, season_stamp);
  fclose(file);
  return found;
}

/* Records today's daily for this caller unless already there; 1 when the day is on file. */
static int daily_lock_record(void) {
  if (!write_lock_take()) return 0;
  int ok = 1;
  if (!daily_lock_has_today()) {
    char line[kRecordLineSize];
    int length = snprintf(line, sizeof line, "%s\t%d\n", profile_path, season_stamp);
    ok = length > 0 && (size_t)length < sizeof line && append_line(kDailyLockPath, line);
  }
  write_lock_release();
  return ok;
}

/* Removes the marker this process made; one left by another node is not ours to touch. */
static void daily_marker_remove(void) {
  if (!daily_reserved) return;
  game_path_remove(daily_reservation);
  daily_reserved = 0;
}

/*
** A daily left after its first choice: the day is used up though nothing is scored, so replaying
** the dated fight until it is won is not possible. The lock line is the ordinary one. Without it
** on file the marker stays, which blocks the day just the same.
*/
int daily_forfeit(void) {
  if (!daily_lock_record()) return 0;
  daily_marker_remove();
  return 1;
}

/* ---- saving ---- */

/*
** Saves the finished run. The score append, outbox append and export form one locked unit; the
** daily's lock line is a second one. A daily whose result could not be recorded keeps its
** marker, so the caller cannot play the day again.
*/
int score_save(int mode) {
  if (!storage_ok) return kScoreSaveFailed;
  char date[32];
  score_date(date, sizeof date);
  const char *mode_name = mode ? "daily" : "story";
  char path[32];
  snprintf(path, sizeof path, "data/%s.tsv", mode_name);

  if (!write_lock_take()) return kScoreSaveFailed;
  if (!append_score_record(path, date, mode)) {
    write_lock_release();
    return kScoreSaveFailed;
  }
  int status = append_outbox_line(date, mode_name) ? kScoreSaved : kScoreSavedWithWarning;
  if (!export_scores()) status = kScoreSavedWithWarning;
  write_lock_release();
  if (!mode) return status;

  if (!daily_lock_record()) return kScoreSavedWithWarning;
  daily_marker_remove();
  return status;
}

/* ---- the daily reservation ---- */

/* The marker path: profile_path cut at its last ".", then "-<stamp>.running"; 1 if it fits. */
static int daily_marker_path(void) {
  char base[sizeof profile_path];
  snprintf(base, sizeof base, "%s", profile_path);
  char *dot = strrchr(base, '.');
  if (dot != nullptr) *dot = '\0';
  int length = snprintf(daily_reservation, sizeof daily_reservation, "%s-%d.running", base,
                        season_stamp);
  return length > 0 && (size_t)length < sizeof daily_reservation;
}

/* The day stamp of a marker name "profile-<hex>-<stamp>.running"; 0 for any other name. */
static int marker_stamp(const char *name) {
  static const char kSuffix[] = ".running";
  const size_t suffix = sizeof kSuffix - 1, size = strlen(name);
  if (strncmp(name, "profile-", 8) != 0 || size <= suffix || strcmp(name + size - suffix, kSuffix) != 0)
    return 0;
  const char *dash = name + size - suffix;
  while (dash > name && *dash != '-') --dash;
  int stamp = 0;
  char end = '\0';
  if (*dash != '-' || sscanf(dash + 1, "%d%c", &stamp, &end) != 2 || end != '.') return 0;
  return stamp;
}

/*
** Removes the markers of days before today, every caller's: a hang-up leaves one behind, and it
** only ever blocks its own day. Today's markers are running dailies or unrecorded results.
*/
static int note_old_marker(const char *name, void *context) {
  int stamp = marker_stamp(name);
  if (stamp != 0 && stamp < season_stamp)
    static_cast<std::vector<std::string> *>(context)->push_back(std::string("data/") + name);
  return 1;
}

static void daily_markers_sweep(void) {
  std::vector<std::string> old;
  ODPlatForEachName("data", note_old_marker, &old);
  for (const std::string &marker : old) game_dir_remove_tree(marker.c_str());
}

/*
** Reserves today's daily for this caller: not yet on file for today, and the marker made by
** this process under the lock, so two nodes cannot both start it. 1 reserved, 0 unavailable.
*/
int daily_reserve(void) {
  if (profile_path[0] == '\0' || !storage_ok) return 0;
  if (!daily_marker_path()) return 0;
  if (!write_lock_take()) return 0;
  daily_markers_sweep();
  int made = 0;
  if (!daily_lock_has_today()) {
    made = game_dir_make(daily_reservation) == kGameDirMade;
  }
  if (made) daily_reserved = 1;
  write_lock_release();
  return made;
}

/* The screen for a daily that is already played today or running on another node; no art. */
void daily_unavailable_screen(void) {
  run_state.in_adventure = 0;
  header("DAILY UNAVAILABLE");
  put_wide(4, 7, 14, "Already played or running. Return tomorrow.");
  put_wide(4, 10, 11, "Story mode is always available.");
  waitc();
}

/* A daily left with quit records nothing and gives the day back. */
void daily_release(void) { daily_marker_remove(); }

/* ---- the result screen ---- */

/*
** The end-of-run screen; the save status is shown even when nothing could be saved. It draws no
** art, so its lines have the whole width.
*/
void score_result_screen(int status) {
  header(run_state.hp > 0 ? "THE NIGHT IS YOURS" : "THE GUARDIANS WIN");
  char line[80];
  snprintf(line, sizeof line, "FINAL SCORE: %d    BOSS REACHED: %d/8", run_state.score,
           run_state.level + 1);
  put_wide(6, 9, 14, line);
  if (status == kScoreSaved)
    put_wide(6, 12, 11, "Your score was saved. The harvest remembers.");
  else if (status == kScoreSavedWithWarning)
    put_wide(6, 12, 11, "Score saved; export or daily-lock warning.");
  else
    put_wide(6, 12, 12, "SCORE SAVE FAILED! Check game directory permissions.");
  waitc();
}

} // namespace hollox
