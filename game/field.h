/*
** field.h - the rules of a stage's field actions, without a screen: the search and the supplies
** trunk. The trunk's offers are keyed by the key pressed ("1" to "7"), as their texts are in the
** month's wording (season_words()->trunk_offers).
*/
#ifndef FIELD_H
#define FIELD_H

#include "state.h"

namespace hollox {

enum { kTrunkOffers = 7, kSearchLimit = 3 };

/* How a search went: the stage already searched out, a trap, or coins and points found. */
enum { kSearchExhausted = 0, kSearchTrap = 1, kSearchFind = 2 };

/* What an offer does once paid. */
enum trunk_effect { kTrunkWeapon, kTrunkTonic, kTrunkBlade, kTrunkArmour, kTrunkLantern };

/*
** One offer: its price, its effect and the effect's amount (the weapon carried, the health
** healed, the upgrade's step); for an upgrade, cap is the highest value that may still be raised
** (the test is made before the increase), for the tonic the health it heals up to.
*/
struct trunk_offer {
  int price;
  trunk_effect effect;
  int amount;
  int cap;
};

extern const trunk_offer trunk_offers[kTrunkOffers];

/* One search of the run's current stage (up to three count); draws from the month's generator. */
int search_roll(run_state_record *pRun);

/*
** Buys offer (0-6) when the purse holds its price: the price is taken and the effect applied; an
** upgrade at its cap gives the price back. 1 when paid, 0 when the survivor could not pay.
*/
int trunk_buy(run_state_record *pRun, int offer);

} // namespace hollox

#endif
