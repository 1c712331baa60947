/*
** seasons.cpp - the twelve month campaigns. Index 9, October, is the Halloween story.
*/
#include "calendar.h"

namespace hollox {

// Holds the fixed story text of the game as constant tables with no logic. The month table carries
// each campaign's titles, texts, stage names and guardian names, and two parallel lists add a clue
// and a discovery for each October stage. Two wording records then put the same fight and shop
// into different words, one with sanity and candy, the other with health and tokens. Everything is
// found by position: month index first, then stage index, and field order inside a wording record.
// An entry that moves therefore changes its meaning without any error from the compiler.
const season_record seasons[kSeasonCount] = {
    {"January", "THE FROZEN MIDNIGHT",
     "The town clock stopped at midnight. Frost is growing inside the wires. Find its eight broken "
     "gears before the winter steals the sunrise.",
     "Rebuild the clock and thaw the town.",
     "The clock strikes dawn. Warm light returns to every window.",
     {"FROSTBOUND STATION", "THE ICE ROAD", "SNOWGLASS WORKSHOP", "THE SILENT RESERVOIR",
      "THE FROZEN ARCHIVE", "AURORA BRIDGE", "MIDNIGHT CLOCKWORK", "THE WINTER CROWN"},
     {"RIME RUNNER", "BLACK ICE HOUND", "SNOWGLASS GOLEM", "THE DEEP FREEZE", "ARCHIVIST OF ICE",
      "AURORA SERPENT", "CLOCKWORK YETI", "THE MIDNIGHT KING"}},
    {"February", "THE HEARTBREAK ENGINE",
     "Every love letter in town has vanished. A brass machine beneath the old ballroom feeds on "
     "promises. Follow the stolen ribbons and shut it down.",
     "Return the letters before the final dance.",
     "The ballroom doors open. The letters find their owners again.",
     {"RIBBON SQUARE", "THE EMPTY POST OFFICE", "ROSEGLASS ALLEY", "THE MASKED BALLROOM",
      "BROKEN PROMISE BRIDGE", "THE CLOCKWORK CHAPEL", "THE BRASS HEART", "THE LAST DANCE"},
     {"RIBBON REAPER", "STAMP PHANTOM", "THORN SENTINEL", "THE MASKED DUKE", "PROMISE EATER",
      "BELLBOUND BRIDE", "BRASS CUPID", "THE HEARTBREAK ENGINE"}},
    {"March", "THE STOLEN SPRING",
     "A counterfeit rainbow hangs above town. Its seven colors lead to locked gates, and spring is "
     "trapped in a copper vault. Follow the trail of false gold.",
     "Break the vault and return the first rain.",
     "Real rain washes away the false gold. Spring crosses the open gates.",
     {"RAINBOW CROSSROADS", "THE COPPER ROAD", "CLOVER MILL", "THE FALSE GOLD MARKET",
      "THE RAINLESS WELL", "THE MOSS COURT", "THE SEVEN LOCKS", "THE SPRING VAULT"},
     {"COPPER CROW", "GOLDEN MIMIC", "MILLSTONE SPRITE", "THE COIN COUNTER", "DROUGHT WRAITH",
      "MOSS MAGISTRATE", "SEVENFOLD GUARD", "THE FALSE GOLD KING"}},
    {"April", "THE STORM-EGG HEIST",
     "Thunder is hatching inside painted eggs. The storm keeper has hidden them beneath the spring "
     "fair. Gather the shell keys before the last egg cracks.",
     "Rescue the fair from the nesting storm.",
     "The storm eggs hatch into harmless clouds. The fair lights come back on.",
     {"THE SPRING FAIR", "PUDDLE LANE", "THE PAINTED SHED", "THE WILLOW MAZE", "THUNDER NEST",
      "THE RAIN COURT", "THE SHELL TOWER", "THE STORM HATCHERY"},
     {"PUDDLE HOPPER", "RAINBOOT REVENANT", "PAINTED MIMIC", "WILLOW HARE", "THUNDER CHICK",
      "THE UMBRELLA JUDGE", "SHELLBACK GIANT", "THE STORM KEEPER"}},
    {"May", "THE THORN QUEEN",
     "Flowers bloom overnight through concrete and glass. Their roots lead to a greenhouse with no "
     "door. Collect the seed seals before the garden swallows town.",
     "Free the garden from its hungry crown.",
     "The vines retreat. The garden keeps its flowers and releases the streets.",
     {"SEEDLING SQUARE", "THE ROOT TUNNEL", "THE GLASSHOUSE", "PETAL CANAL", "THE HIDDEN ORCHARD",
      "THE BRIAR COURT", "THE POLLEN TOWER", "THE THORN THRONE"},
     {"ROOT RUNNER", "TUNNEL VINE", "GLASS ORCHID", "PETAL PIRATE", "ORCHARD WRAITH",
      "BRIAR BAILIFF", "POLLEN COLOSSUS", "THE THORN QUEEN"}},
    {"June", "THE SUN THAT WOULD NOT SET",
     "The sunset has gone missing. A mirror lighthouse holds the sun above the horizon and the "
     "harbor is boiling. Follow the reflected beams to its keeper.",
     "Restore sunset before the harbor burns.",
     "The sun finally sets. Cool waves carry the boats safely home.",
     {"HEATWAVE HARBOR", "THE SALT ROAD", "MIRROR BOATHOUSE", "THE GLARE MARSH", "THE DRY CANAL",
      "THE TIDE COURT", "THE SUNLENS STAIRS", "THE MIRROR LIGHTHOUSE"},
     {"SALT SPRITE", "ROAD MIRAGE", "MIRROR MARINER", "GLARE GATOR", "CANAL COLOSSUS",
      "THE TIDE JUDGE", "SUNLENS SENTINEL", "THE DAYLIGHT KEEPER"}},
    {"July", "THE FIREWORK REBELLION",
     "The festival fireworks are marching instead of flying. Their fuses lead to a fortress on the "
     "hill. Recover the safety keys before the grand finale fires at town.",
     "Stop the fortress and save the festival.",
     "The fortress falls quiet. The festival lights the sky with safe fireworks.",
     {"FESTIVAL SQUARE", "SPARK STREET", "THE ROCKET WORKSHOP", "THE SMOKE MAZE",
      "THE FUSE CELLAR", "THE PARADE COURT", "THE POWDER TOWER", "THE FINALE FORTRESS"},
     {"SPARK SCOUT", "FUSE HOUND", "ROCKET ROBOT", "SMOKE DRAGON", "POWDER PHANTOM",
      "THE PARADE MARSHAL", "ROMAN CANDLE GIANT", "THE FINALE COMMANDER"}},
    {"August", "THE UNDERTOW ARCADE",
     "The seaside arcade opens at low tide. Every prize is a stolen memory, and its machines drain "
     "the ocean. Follow the tokens to the hidden pier below.",
     "Return the memories and break the undertow.",
     "The tide returns. The arcade gives back every stolen summer memory.",
     {"THE SEASIDE ARCADE", "THE TOKEN BOARDWALK", "THE SALTGLASS BOOTH", "THE KELP MAZE",
      "THE SUNKEN LOCKER", "THE CORAL COURT", "THE UNDERTOW LIFT", "THE HIDDEN PIER"},
     {"TOKEN CRAB", "BOARDWALK SHARK", "SALTGLASS DIVER", "KELP KRAKEN", "LOCKER LEVIATHAN",
      "THE CORAL JUDGE", "UNDERTOW GIANT", "THE MEMORY ANGLER"}},
    {"September", "THE BELL AFTER DARK",
     "The school bell rings beneath an empty orchard. Books walk out of their shelves and every "
     "page shows tomorrow. Find the eight seals before the bell rewrites it.",
     "Stop the bell and keep tomorrow unwritten.",
     "The bell rings once in daylight. Tomorrow belongs to the town again.",
     {"ORCHARD SCHOOL", "THE LEAF ROAD", "THE EMPTY LIBRARY", "THE INK MAZE",
      "THE CELLAR CLASSROOM", "THE CHALK COURT", "THE PAGE TOWER", "THE HIDDEN BELL"},
     {"LEAF LURKER", "ROAD SCRIBE", "SHELF SPECTER", "INK WYRM", "CELLAR SCHOLAR",
      "THE CHALK JUDGE", "PAGE COLOSSUS", "THE TOMORROW RECTOR"}},
    {"October", "A HALLOWEEN NIGHTMARE",
     "You brought home a pumpkin. Something else came home with you.",
     "Survive the harvest and defeat Hollox.",
     "The harvest breaks. November dawn finds the town still standing.",
     {"THE PUMPKIN PATCH", "DEAD END ROAD", "THE HAUNTED GARAGE", "CORNFIELD OF LIES",
      "THE CRYPT CELLAR", "THE SCARECROW COURT", "THE ROT KING'S GARDEN", "HOLLOX'S THRONE"},
     {"RANCID ROOT", "HEADLIGHT HARVESTER", "WRENCH WRAITH", "MAIZE MAULER", "BONE GOURD",
      "SCARECROW JUDGE", "ROT KING", "HOLLOX THE UNDEAD"}},
    {"November", "THE FEAST OF SHADOWS",
     "An invitation appears on every doorstep. The banquet hall has set a place for everyone, but "
     "the guests who enter leave no footprints. Follow the silver serving keys.",
     "Break the feast and bring the missing guests home.",
     "The doors swing open. The guests return to a real feast with their families.",
     {"HARVEST SQUARE", "THE EMPTY MARKET", "THE SMOKEHOUSE", "THE CRANBERRY MAZE",
      "THE SILVER PANTRY", "THE BANQUET COURT", "THE SHADOW KITCHEN", "THE LAST FEAST"},
     {"GOURD GUARD", "MARKET MIMIC", "SMOKE GOBBLER", "CRANBERRY CRAWLER", "PANTRY PHANTOM",
      "THE SILVER STEWARD", "SHADOW CHEF", "THE HUNGRY HOST"}},
    {"December", "THE MIDNIGHT SLEIGH",
     "The town lights blink a warning. A midnight sleigh is stealing the stars to power its "
     "engine. Track the fallen bells through the snow and save the longest night.",
     "Return the stars before the sleigh departs.",
     "The stars return. Every light in town shines through the winter night.",
     {"LANTERN SQUARE", "THE SNOW ROAD", "THE TOY WORKSHOP", "THE TINSEL MAZE",
      "THE FROZEN DEPOT", "THE BELL COURT", "THE STAR ENGINE", "THE MIDNIGHT SLEIGH"},
     {"LANTERN LURKER", "SNOWROAD WOLF", "TIN SOLDIER", "TINSEL WYRM", "DEPOT WRAITH",
      "THE BELL WARDEN", "STAR ENGINE GIANT", "THE MIDNIGHT DRIVER"}},
};

/* October's stage clues and discoveries are its own. */
const char *const october_clues[kStageCount] = {
    "Rotten vines conceal a buried lantern.", "Headlights sweep the empty road.",
    "A wrench rattles inside the locked garage.", "The corn whispers your name.",
    "Bones scrape the cellar steps.", "The scarecrows turn to watch you.",
    "The king's roots choke the garden.", "Hollox waits behind the black gate."};

// Runs parallel to october_clues and to the stage and guardian lists of the October row, so a
// change of order in one must be made in the others. Index 1, for example, is DEAD END ROAD with
// HEADLIGHT HARVESTER, the clue about sweeping headlights and the mirror that reflects them; index
// 3 keeps to the corn in all four. An entry too many does not compile, but one too few does: the
// last pointer would then be null, and a lost comma between two lines has the same result.
const char *const october_discoveries[kStageCount] = {
    "A black root curls around a forgotten coin.", "A shattered mirror reflects empty headlights.",
    "An oily handprint moves across the wall.", "A crow drops a silver token in the corn.",
    "The bones rattle beneath a cracked stair.", "A verdict is scratched into the old wood.",
    "The garden blooms with poisonous lanterns.", "A scorched crown waits below the throne."};

/* The offers fit the 41 columns beside the art; every price is in the month's money. */
const season_wording october_wording = {
    "SANITY",
    "sanity",
    "CANDY",
    "candy",
    "carving",
    "THE HARVEST IS HUNGRY!",
    "[1] CARVE (12) [2] THROW CANDY (18) [3] DODGE",
    "BOSS DEFEATED! YOU RECOVER CANDY AND A STRANGE KEY.",
    {"[1] CANDY BOMB      7 candy   (18 damage)", "[2] SALT SHOT       9 candy   (24 damage)",
     "[3] LANTERN FLARE  10 candy   (stun)", "[4] HOLY CIDER      8 candy  (+25 sanity)",
     "[5] SHARPEN BLADE 15 candy (+4 carve)", "[6] ARMOR PLATING 16 candy (-3 damage)",
     "[7] WARD LANTERN 14 candy (+1 stun)"},
};

// Filled by position like october_wording, so both need the same order: health name in capitals
// and small letters, money name likewise, the attack verb, the fight's opening line, its key
// prompt, the victory line and seven offers. Keys, prices and effects agree between the two
// records: offer 4 costs 8 and gives 25 in both. These numbers are only text, so editing one here
// changes what is shown and not what is charged. The FIELD TONIC line fills exactly 41 columns, so
// a longer word there needs fewer padding spaces.
const season_wording regular_wording = {
    "HEALTH",
    "health",
    "TOKENS",
    "tokens",
    "strike",
    "THE GUARDIAN BLOCKS YOUR PATH!",
    "[1] STRIKE [2] THROW TOKEN [3] DODGE",
    "GUARDIAN DEFEATED! YOU RECOVER TOKENS AND A SEAL KEY.",
    {"[1] TOKEN BURST     7 tokens (18 damage)", "[2] POWER SHOT      9 tokens (24 damage)",
     "[3] SIGNAL FLARE   10 tokens (stun)", "[4] FIELD TONIC     8 tokens (+25 health)",
     "[5] SHARPEN BLADE 15 tokens (+4 strike)", "[6] ARMOR PLATING 16 tokens (-3 damage)",
     "[7] WARD LANTERN 14 tokens (+1 stun)"},
};

} // namespace hollox
