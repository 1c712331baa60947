/*
** gamescripts.h - key scripts that win whole story campaigns for a CARVER, worked out from the
** rules and the month's seeded draws (the same keys always meet the same draws), with what the
** run has when the last guardian's victory prompt is answered (after the 8 health of recovery).
** The in-process run tests, the end-to-end tests through the host and the Windows tests share them.
**
** A script starts at the campaign's introduction and ends with the "c" of the last victory prompt.
*/
#ifndef GAMESCRIPTS_H
#define GAMESCRIPTS_H

/* October 2026: no seals, weapons and blade bought for the late guardians. */
constexpr char kOctoberCampaign[] =
    "c1c1c355c411c1c1c35c411c1c1c36c411c1c1c366c4111c1c1c344c4111c1c1c4522222c1c1c3444c4222221c1c1c"
    "3444c4522211c";
/* On 31 October (guardians 5 stronger, 350 more a win); on any other October day. */
enum { kHalloweenCampaignScore = 10075, kHalloweenCampaignHealth = 14 };
enum { kOctoberCampaignScore = 10075 - 8 * 350, kOctoberCampaignHealth = 39, kOctoberCampaignCoins = 46 };

/* January 2027: every seal broken, blade and armour bought early, throws kept for the last fights. */
constexpr char kJanuaryCampaign[] =
    "c1c1c1c21c355c4411c22c36c4411c1c1c1c23c36c44111c1c1c1c21c364c43111c1c1c1c22c354c44111111111111"
    "1151c1c1c23c34c4422222c21c34c4422222c1c22c344c4411111111111111511111111111111511c";
enum { kJanuaryCampaignScore = 8242, kJanuaryCampaignHealth = 50, kJanuaryCampaignCoins = 71 };

#endif
