/*
** setup.h - HOLLOX-CONFIG, the SysOp setup program: its working fields and the pieces of its two
** paths (setup and upgrade). Every helper returns 1 for success and 0 for failure unless it says
** otherwise; the path functions return the program's exit code.
*/
#pragma once

#include <cstddef>

/* HOLLOX-CONFIG's own names, kept apart from the hub client's and the other programs'. */
namespace hollox_setup {

/* Sizes of the working fields, terminator included. */
constexpr size_t SETUP_NAME_SIZE = 128;
constexpr size_t SETUP_DOMAIN_SIZE = 256;
constexpr size_t SETUP_URL_SIZE = 512;
constexpr size_t SETUP_SECRET_SIZE = 256;
constexpr size_t SETUP_ANSWER_SIZE = 16;
constexpr size_t SETUP_TEXT_SIZE = 16384;
constexpr size_t SETUP_PATH_SIZE = 260;

constexpr const char SETUP_DEFAULT_NAME[] = "My BBS";
constexpr const char SETUP_DEFAULT_DOMAIN[] = "bbs.example.org";
constexpr const char SETUP_DEFAULT_ANSWER[] = "N";
constexpr size_t SETUP_MIN_SECRET = 32;

/* The run's working fields; one run, one instance. */
struct SetupState {
  char szBbsName[SETUP_NAME_SIZE];
  char szDomain[SETUP_DOMAIN_SIZE];
  char szHubUrl[SETUP_URL_SIZE];
  char szSecret[SETUP_SECRET_SIZE];
  char szAnswer[SETUP_ANSWER_SIZE];
  char szGameText[SETUP_TEXT_SIZE];  /* "hollox.json" as found */
  char szSyncText[SETUP_TEXT_SIZE];  /* "hub\sync.json" as found: holds the secret */
  char szNewText[SETUP_TEXT_SIZE];   /* the text being built: may hold the secret */
};
extern SetupState setup;

/* The command line as read (options.cpp). */
struct SetupOptions {
  int bUpgrade;
  int bGuiSetup;
  int bHaveBbs, bHaveDomain, bHaveAnswer;
  char szBbs[SETUP_NAME_SIZE];
  char szDomain[SETUP_DOMAIN_SIZE];
  char szAnswer[SETUP_ANSWER_SIZE];
};
void setup_read_options(int argc, char **argv, SetupOptions *pOptions);

/* One line on standard output, flushed (messages may precede a slow step or a kill). */
void say(const char *pszLine);
int say_fail(const char *pszLine);

/* Copies source into dest when it fits whole; 0 leaves dest empty. */
int setup_copy(char *pszDest, size_t nSize, const char *pszSource);

/* Prompt (ask.cpp): shows question and current value, replaces the value with a fitting answer. */
void ask(const char *pszQuestion, char *pszValue, size_t nSize);
int answer_is_yes(const char *pszAnswer);

/* JSON editing over one in-memory SQLite database (jsonedit.cpp). */
int json_open(void);
void json_close(void);
char *json_query(const char *pszSql, const char *pszA, const char *pszB, const char *pszC);
void json_free(char *pszText);
int json_valid_object(const char *pszText);
int json_set(char *pszDoc, size_t nSize, const char *pszPath, const char *pszValue, int bJsonValue);
int json_extract(const char *pszDoc, const char *pszPath, char *pszOut, size_t nSize);

/* Files (files.cpp). */
int path_exists(const char *pszPath);
int is_directory_path(const char *pszPath);
int path_has_records(const char *pszPath);
int read_text_or_empty(const char *pszPath, char *pszText, size_t nSize);
int save_if_changed(const char *pszPath, const char *pszText, int bSecret);
int ensure_data_dir(void);

/* The native cursor of a fresh installation (cursor.cpp). */
int create_fresh_cursor(void);

/* Enrolment with the hub (enroll.cpp); on success the secret is in setup.szSecret. */
int hub_url_supported(const char *pszUrl);
int enroll(void);

/* The legacy checkpoint (checkpoint.cpp): its acknowledged offset, read-only. */
int legacy_offset(const char *pszStatePath, unsigned long long *pOffset);
int is_sqlite_file(const char *pszPath);

/* The two paths; each returns the exit code. */
int setup_path(const SetupOptions *pOptions);
int upgrade_path(void);

/* The new configuration texts (configtext.cpp), each into SETUP_TEXT_SIZE bytes. */
int build_game_text(int bSharing, char *pszOut);
int build_sync_text(char *pszOut);
int build_migrated_sync_text(char *pszOut);

} // namespace hollox_setup
