/*
** The installation recipes of docs/SYSOP.TXT for the Linux BBS hosts, each played through the
** local host in the mode that hands the caller over as that BBS does: the real HOLLOX takes the
** caller, the visit reaches the lobby, Q gives error level 0 and a hang-up error level 1.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamevisit.h"
#include "hostrun.h"
#include "vtscreen.h"

namespace fs = std::filesystem;

namespace {

const char kJanuary[] = "2027-01-15 12:00:00";
const char kLobbyDate[] = "January 15, 2027";

struct tRecipe {
  const char *pszWhat;
  std::vector<std::string> host; /* bbshost options */
  std::vector<std::string> door; /* the door's command line after the program, as the recipe has it */
  bool bNeedsStdio;              /* the door's -STDIO option */
};

/* bbshost's placeholders stand for the hosts' own: {dropfile} for %E / %f / {dropFilePath}, ... */
const tRecipe kRecipes[] = {
    {"WWIV: HOLLOX -D %E -MAXTIME 60", {"--host", "wwiv"}, {"-D", "{dropfile}", "-MAXTIME", "60"}, false},
    {"WWIV: HOLLOX -SOCKET %H -D %E -MAXTIME 60",
     {"--host", "wwiv"},
     {"-SOCKET", "{socket}", "-D", "{dropfile}", "-MAXTIME", "60"},
     false},
    /* A directory holding every format WWIV writes: DOOR32.SYS is the one read. */
    {"WWIV: HOLLOX -D %I (the directory)", {"--host", "wwiv"}, {"-D", "{nodedir}", "-MAXTIME", "60"}, false},
    {"Synchronet socket door: HOLLOX -D %f", {"--host", "synchronet"}, {"-D", "{dropfile}"}, false},
    {"Mystic D3 door: HOLLOX -STDIO -D %P", {"--host", "mystic"}, {"-STDIO", "-D", "{nodedir}"}, true},
    {"ENiGMA io: stdio: HOLLOX -STDIO -D {dropFilePath}",
     {"--host", "enigma"},
     {"-STDIO", "-D", "{dropfile}"},
     true},
};

class HostRecipes : public GameVisit {
protected:
  void ForgetSurvivors() {
    std::error_code error;
    fs::remove_all(game + "/data", error);
  }
  /* A visit quit from the lobby, then one hung up in the lobby, by the recipe. */
  void PlayRecipe(const tRecipe &recipe) {
    SCOPED_TRACE(recipe.pszWhat);
    hostOptions = recipe.host;
    doorOptions = recipe.door;

    ForgetSurvivors();
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kLobbyDate)) << host.output;
    Send("Q");
    EXPECT_TRUE(ReadToClose()) << Dump();
    EXPECT_EQ(ErrorLevel(), 0) << host.output;

    ForgetSurvivors();
    ASSERT_NO_FATAL_FAILURE(VisitToLobby(kJanuary, kLobbyDate)) << host.output;
    CallerHangUp(caller);
    caller = -1;
    EXPECT_EQ(ErrorLevel(), 1) << host.output;
    EndVisit();
  }
};

TEST_F(HostRecipes, HostsThatHandOverASocket) {
  for (const tRecipe &recipe : kRecipes) {
    if (recipe.bNeedsStdio) continue;
    ASSERT_NO_FATAL_FAILURE(PlayRecipe(recipe));
  }
}

TEST_F(HostRecipes, HostsThatPutTheCallerOnAPty) {
  for (const tRecipe &recipe : kRecipes) {
    if (!recipe.bNeedsStdio) continue;
    ASSERT_NO_FATAL_FAILURE(PlayRecipe(recipe));
  }
}

} // namespace
