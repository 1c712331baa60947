/*
** calendar.cpp - binds the live month from the UTC date, makes the regular months' clue and
** discovery texts, and runs the game's random generator.
*/
#include "calendar.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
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

/*
** A regular month's clue and discovery texts, made on first use (a visit plays one month) into one
** block of their own length, kept for the rest of the process.
*/
struct rule_texts {
  const char *clues[kStageCount];
  const char *discoveries[kStageCount];
  char text[1]; /* the sixteen texts back to back */
};
static rule_texts *apRuleTexts[kSeasonCount];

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

/* Text n of month m's rules (stage n's clue, then for n >= kStageCount the discoveries); its length. */
static int format_rule_text(int m, int n, char *pszOut, size_t nSize) {
  const season_record *pSeason = &seasons[m];
  int i = n % kStageCount;
  char szGuardian[64], szHere[64], szNext[64];
  if (n < kStageCount) {
    capitalise_words(pSeason->bosses[i], szGuardian, sizeof szGuardian);
    return snprintf(pszOut, nSize, "%s guards the next seal. %s", szGuardian, pSeason->goal);
  }
  lower_case(pSeason->places[i], szHere, sizeof szHere);
  lower_case(pSeason->places[i < kStageCount - 1 ? i + 1 : i], szNext, sizeof szNext);
  return snprintf(pszOut, nSize, "At %s, you find a broken seal. Its mark points toward %s.", szHere, szNext);
}

/* The two sentence rules of a regular month; null when there is no memory for them. */
static const rule_texts *month_rule_texts(int m) {
  if (apRuleTexts[m] != nullptr) return apRuleTexts[m];
  size_t nText = 0;
  for (int n = 0; n < 2 * kStageCount; ++n) nText += (size_t)format_rule_text(m, n, nullptr, 0) + 1;
  rule_texts *pTexts = static_cast<rule_texts *>(malloc(sizeof(rule_texts) + nText));
  if (pTexts == nullptr) return nullptr;
  char *pszAt = pTexts->text;
  for (int n = 0; n < 2 * kStageCount; ++n) {
    (n < kStageCount ? pTexts->clues[n] : pTexts->discoveries[n - kStageCount]) = pszAt;
    pszAt += format_rule_text(m, n, pszAt, nText - (size_t)(pszAt - pTexts->text)) + 1;
  }
  apRuleTexts[m] = pTexts;
  return pTexts;
}

const char *season_clue(int nMonth, int nStage) {
  if (nMonth < 0 || nMonth >= kSeasonCount || nStage < 0 || nStage >= kStageCount) return "";
  if (nMonth == kOctober) return october_clues[nStage];
  const rule_texts *pTexts = month_rule_texts(nMonth);
  return pTexts != nullptr ? pTexts->clues[nStage] : "";
}

const char *season_discovery(int nMonth, int nStage) {
  if (nMonth < 0 || nMonth >= kSeasonCount || nStage < 0 || nStage >= kStageCount) return "";
  if (nMonth == kOctober) return october_discoveries[nStage];
  const rule_texts *pTexts = month_rule_texts(nMonth);
  return pTexts != nullptr ? pTexts->discoveries[nStage] : "";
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
