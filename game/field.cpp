/*
** field.cpp - the rules of the search and the supplies trunk.
*/
#include "field.h"

#include "calendar.h"

namespace hollox {

// Changes the run state directly and hands back only a result code. A search spends one of the
// stage's tries, then lets the shared seasonal generator pick trap or find. A purchase draws
// nothing and takes its numbers from the offer table.
enum { kTrapCost = 8, kFindCoins = 5, kFindScore = 30 };

const trunk_offer trunk_offers[kTrunkOffers] = {
    {7, kTrunkWeapon, 1, 0},  {9, kTrunkWeapon, 2, 0},   {10, kTrunkWeapon, 3, 0},
    {8, kTrunkTonic, 25, 100}, {15, kTrunkBlade, 4, 11}, {16, kTrunkArmour, 3, 8},
    {14, kTrunkLantern, 1, 2},
};

/* One draw in three is a trap, the others pay 5 coins and 30 points. */
int search_roll(run_state_record *pRun) {
  // Leaving before the draw keeps a refused search from advancing the generator, so later draws
  // stay the same.
  if (pRun->exploration_count[pRun->level] >= kSearchLimit) return kSearchExhausted;
  pRun->exploration_count[pRun->level] += 1;
  if (seasonal_rng_next() % 3 == 0) {
    pRun->hp -= kTrapCost;
    return kSearchTrap;
  }
  pRun->coins += kFindCoins;
  pRun->score += kFindScore;
  return kSearchFind;
}

/* The upgrade an offer raises. */
static int *upgrade_of(run_state_record *pRun, trunk_effect effect) {
  if (effect == kTrunkBlade) return &pRun->blade_upgrade;
  if (effect == kTrunkArmour) return &pRun->armor_upgrade;
  return &pRun->lantern_upgrade;
}

int trunk_buy(run_state_record *pRun, int offer) {
  const trunk_offer *pOffer = &trunk_offers[offer];
  if (pOffer->price > pRun->coins) return 0;
  pRun->coins -= pOffer->price;
  if (pOffer->effect == kTrunkWeapon) {
    // Replaces whatever weapon was carried.
    pRun->weapon = pOffer->amount;
  } else if (pOffer->effect == kTrunkTonic) {
    pRun->hp = pRun->hp + pOffer->amount > pOffer->cap ? pOffer->cap : pRun->hp + pOffer->amount;
  } else {
    int *pUpgrade = upgrade_of(pRun, pOffer->effect);
    // The value is tested before the step: a blade at 11 still rises to 15, while at 12 the 15
    // coins go back and the result is still 1.
    if (*pUpgrade <= pOffer->cap)
      *pUpgrade += pOffer->amount;
    else
      pRun->coins += pOffer->price;
  }
  return 1;
}

} // namespace hollox
