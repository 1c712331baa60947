/*
** calendar.cpp - binds the live month from the UTC date, makes the regular months' clue and
** discovery texts, and runs the game's random generator.
*/
#include "calendar.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace hollox {

/* Before the first binding the calendar stands on 1 October 2026. */
int season_index = kOctober;
int season_day = 1;
int season_year = 2026;
int season_stamp = 0;

const char *places[kStageCount] = {};
const char *bosses[kStageCount] = {};
const char *stage_clues[kStageCount] = {};
const char *stage_discoveries[kStageCount] = {};

uint32_t seasonal_rng_state = 1;

/* Guardians and places are at most 22 characters and goals 50, so these never cut. */
enum { kRuleTextSize = 256 };
static char aszClues[kSeasonCount][kStageCount][kRuleTextSize];
static char aszDiscoveries[kSeasonCount][kStageCount][kRuleTextSize];
static int abRuleTextsMade[kSeasonCount]; /* made per month on first use: a visit plays one month */

/* "ARCHIVIST OF ICE" -> "Archivist Of Ice". */
static void capitalise_words(const char *pszIn, char *pszOut, size_t nSize) {
  size_t n = 0;
  int bWordStart = 1;
  for (; *pszIn && n + 1 < nSize; ++pszIn) {
    unsigned char ch = (unsigned char)*pszIn;
    pszOut[n++] = (char)(bWordStart ? toupper(ch) : tolower(ch));
    bWordStart = ch == ' ';
  }
  pszOut[n] = '\0';
}

static void lower_case(const char *pszIn, char *pszOut, size_t nSize) {
  size_t n = 0;
  for (; *pszIn && n + 1 < nSize; ++pszIn) pszOut[n++] = (char)tolower((unsigned char)*pszIn);
  pszOut[n] = '\0';
}

/* The two sentence rules of a regular month. */
static void make_rule_texts(int m) {
  const season_record *pSeason = &seasons[m];
  for (int i = 0; i < kStageCount; ++i) {
    char szGuardian[64], szHere[64], szNext[64];
    capitalise_words(pSeason->bosses[i], szGuardian, sizeof szGuardian);
    lower_case(pSeason->places[i], szHere, sizeof szHere);
    lower_case(pSeason->places[i < kStageCount - 1 ? i + 1 : i], szNext, sizeof szNext);
    snprintf(aszClues[m][i], kRuleTextSize, "%s guards the next seal. %s", szGuardian,
             pSeason->goal);
    snprintf(aszDiscoveries[m][i], kRuleTextSize,
             "At %s, you find a broken seal. Its mark points toward %s.", szHere, szNext);
  }
  abRuleTextsMade[m] = 1;
}

const char *season_clue(int nMonth, int nStage) {
  if (nMonth < 0 || nMonth >= kSeasonCount || nStage < 0 || nStage >= kStageCount) return "";
  if (nMonth == kOctober) return october_clues[nStage];
  if (!abRuleTextsMade[nMonth]) make_rule_texts(nMonth);
  return aszClues[nMonth][nStage];
}

const char *season_discovery(int nMonth, int nStage) {
  if (nMonth < 0 || nMonth >= kSeasonCount || nStage < 0 || nStage >= kStageCount) return "";
  if (nMonth == kOctober) return october_discoveries[nStage];
  if (!abRuleTextsMade[nMonth]) make_rule_texts(nMonth);
  return aszDiscoveries[nMonth][nStage];
}

/* Copies the live month's stages into the arrays gameplay reads. */
static void bind_content(void) {
  for (int i = 0; i < kStageCount; ++i) {
    places[i] = seasons[season_index].places[i];
    bosses[i] = seasons[season_index].bosses[i];
    stage_clues[i] = season_clue(season_index, i);
    stage_discoveries[i] = season_discovery(season_index, i);
  }
}

/* Binds the month of a moment, as UTC; a failed conversion keeps the previous date but still binds. */
void season_bind_time(time_t nNow) {
  const struct tm *pUtc = gmtime(&nNow);
  if (pUtc != nullptr) {
    season_index = pUtc->tm_mon;
    season_day = pUtc->tm_mday;
    season_year = pUtc->tm_year + 1900;
    season_stamp = season_year * 1000 + pUtc->tm_yday;
  }
  bind_content();
}

void season_bind(void) { season_bind_time(time(nullptr)); }

const season_wording *season_words(void) {
  return season_index == kOctober ? &october_wording : &regular_wording;
}

int season_is_halloween_night(void) { return season_index == kOctober && season_day == 31; }

uint32_t seasonal_rng_next(void) {
  seasonal_rng_state = seasonal_rng_state * 1664525u + 1013904223u;
  return seasonal_rng_state >> 1;
}

/* Before the first binding the live arrays hold the October texts. */
static int bind_october_at_start(void) {
  bind_content();
  return 1;
}
static int bStartContentBound = bind_october_at_start();

} // namespace hollox
