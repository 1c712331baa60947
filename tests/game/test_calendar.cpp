/*
** The calendar: the live month follows the UTC date, day stamps, the sentence rules of the regular
** months, October's own texts, and the random generator's sequence.
*/
#include <gtest/gtest.h>

#include <string>

#include "calendar.h"

using namespace hollox;

/* Seconds since 1970 of a UTC date and time (days from the civil calendar). */
static time_t Utc(int y, int m, int d, int hh, int mm, int ss) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end, where it shifts no later month.
  y -= m <= 2;
  // Integer division rounds toward zero, so a negative year is first lowered by 399 to land in the
  // era below.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before that month: February is 11,
  // and 1685 / 5 = 337.
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and 1
  // January 1970. The 64-bit count keeps the seconds below from overflowing an int from 2038 on.
  long long days = (long long)era * 146097 + doe - 719468;
  return (time_t)(days * 86400 + hh * 3600 + mm * 60 + ss);
}

TEST(Calendar, MonthChangesAtMidnightUtc) {
  season_bind_time(Utc(2027, 1, 31, 23, 59, 59));
  EXPECT_EQ(season_index, 0);
  EXPECT_STREQ(seasons[season_index].title, "THE FROZEN MIDNIGHT");
  EXPECT_STREQ(places[0], "FROSTBOUND STATION");
  season_bind_time(Utc(2027, 2, 1, 0, 0, 0));
  EXPECT_EQ(season_index, 1);
  EXPECT_EQ(season_day, 1);
  EXPECT_EQ(season_year, 2027);
  EXPECT_STREQ(seasons[season_index].title, "THE HEARTBREAK ENGINE");
  EXPECT_STREQ(bosses[7], "THE HEARTBREAK ENGINE");
}

TEST(Calendar, DayStampCountsTheDayOfTheYearFromZero) {
  struct Case {
    // The stamp is year * 1000 plus the days already past: 31 October 2026 has 273 + 30 = 303
    // before it, and the leap year 2028 ends on 365, not 364.
    int y, m, d, stamp;
  } cases[] = {{2027, 1, 1, 2027000}, {2028, 12, 31, 2028365}, {2027, 12, 31, 2027364},
               {2026, 10, 31, 2026303}};
  for (const Case &c : cases) {
    season_bind_time(Utc(c.y, c.m, c.d, 12, 0, 0));
    EXPECT_EQ(season_stamp, c.stamp) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(Calendar, RegularMonthsFollowTheSentenceRules) {
  season_bind_time(Utc(2027, 1, 15, 8, 0, 0));
  EXPECT_STREQ(stage_clues[0], "Rime Runner guards the next seal. Rebuild the clock and thaw the town.");
  EXPECT_STREQ(stage_clues[4],
               "Archivist Of Ice guards the next seal. Rebuild the clock and thaw the town.");
  EXPECT_STREQ(stage_discoveries[0],
               "At frostbound station, you find a broken seal. Its mark points toward the ice road.");
  /* Stage 8 points toward its own place in every regular month. */
  for (int m = 0; m < kSeasonCount; ++m) {
    if (m == kOctober) continue;
    std::string place = seasons[m].places[7];
    // The cast matters because tolower is undefined for a negative char.
    for (char &ch : place) ch = (char)tolower((unsigned char)ch);
    std::string want = "At " + place + ", you find a broken seal. Its mark points toward " + place + ".";
    EXPECT_EQ(season_discovery(m, 7), want) << seasons[m].month_name;
  }
}

TEST(Calendar, OctoberHasItsOwnTextsAndHalloweenNight) {
  season_bind_time(Utc(2026, 10, 30, 23, 0, 0));
  EXPECT_FALSE(season_is_halloween_night());
  EXPECT_STREQ(stage_clues[0], "Rotten vines conceal a buried lantern.");
  EXPECT_STREQ(stage_discoveries[7], "A scorched crown waits below the throne.");
  EXPECT_STREQ(places[7], "HOLLOX'S THRONE");
  // The night is the whole UTC date, so it must begin and end exactly at midnight.
  season_bind_time(Utc(2026, 10, 31, 0, 0, 0));
  EXPECT_TRUE(season_is_halloween_night());
  season_bind_time(Utc(2026, 11, 1, 0, 0, 0));
  EXPECT_FALSE(season_is_halloween_night());
  EXPECT_STREQ(seasons[season_index].month_name, "November");
}

TEST(Calendar, RandomDrawsFollowTheGenerator) {
  seasonal_rng_state = 1;
  EXPECT_EQ(seasonal_rng_next(), 507784374u);
  // The draw above is half of this new state, which is why a draw stays below 2^31.
  EXPECT_EQ(seasonal_rng_state, 1015568748u);
  /* The same seed meets the same sequence. */
  uint32_t first[5], second[5];
  seasonal_rng_state = 2026 * 100 + 9 + 1;
  for (uint32_t &v : first) v = seasonal_rng_next();
  // Drawing moves the state on, so the seed must be set again before the second run.
  seasonal_rng_state = 2026 * 100 + 9 + 1;
  for (uint32_t &v : second) v = seasonal_rng_next();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(first[i], second[i]);
  EXPECT_LT(first[0], 1u << 31);
}
