// The operator's commands on a hub's store, run beside a serving hub or without one:
//   list            every BBS: name, game, how it joined, whether it is switched off, its events
//   add NAME [GAME] a BBS entered by hand (game "hollox"), its secret read as one line from standard
//                   input so that it never shows in a process list
//   disable NAME    refuse the BBS's signed requests from now on (its scores stay on the boards)
//   enable NAME     take them again
//   rekey NAME      a fresh secret for the BBS, printed once on standard output for its SysOp
//   export [GAME]   both leaderboards of GAME ("hollox") as tab-separated lines: mode, rank, bbs,
//                   player, score
//   messages [GAME] the chat lines stored for GAME, oldest first
//   import DB       every BBS, score event and chat line of the store DB names (another "db"
//                   setting, for instance the SQLite file when moving to PostgreSQL) into this one,
//                   which must hold none yet; made when missing
#pragma once

#include <string>
#include <vector>

struct HubStore;

// Whether the command may make the store it works on (the others never make one out of a typo).
bool hub_admin_makes_store(const std::vector<std::string> &command);
// Runs one command; the exit status (0 done, 1 refused or failed, with one line on standard error).
int hub_admin(HubStore *store, const std::vector<std::string> &command);
