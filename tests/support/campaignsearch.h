/*
** campaignsearch.h - works out a key script that wins the story campaign of a given day, by a
** beam search over stage plans (searches, seal, trunk purchases, a fight policy) that follows the
** month's seeded draws, keeping after each stage the best-placed runs that differ in what lies
** ahead. The start values, guardian health and patterns, seal answers and prices come from the
** game library itself; the winner is to be proved by playing it through the game. A few seconds.
**
** The script has the form of gamescripts.h: from the introduction's "c" to the "c" of the last
** guardian's victory prompt. ending holds the keys from there to the score screen (the regular
** months' "CAMPAIGN COMPLETE" prompt, or the finale of Halloween night), without the score
** screen's own "c".
*/
#ifndef CAMPAIGNSEARCH_H
#define CAMPAIGNSEARCH_H

#include <ctime>
#include <string>

struct campaign_plan {
  std::string keys;
  std::string ending;
  int score, hp, coins, keys_after, clues; /* what the run has when the score screen shows */
};

/*
** Binds the month of nNow (UTC), as the story does, and searches for a class nClass player. 1 with
** the plan filled in when a winning script was found, 0 otherwise.
*/
int CampaignSearch(time_t nNow, int nClass, campaign_plan *pPlan);

/* A winning key script for a daily: from the introduction's "c" to the score screen, without its "c". */
struct daily_plan {
  std::string keys;
  int score, hp; /* what the run has when the score screen shows */
};

/*
** Binds the date of nNow (UTC), as the daily does, and searches every key of every fight round
** for a class nClass player who takes the safer route (and, on a shadow day, either offer). The
** start values, the seed and the guardian come from the game library. 1 with the plan when a
** winning script exists, 0 when no sequence of keys wins.
*/
int DailySearch(time_t nNow, int nClass, daily_plan *pPlan);

#endif
