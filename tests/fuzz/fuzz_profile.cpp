/*
** Fuzzes the survivor profile file: its read (profile_load) and the file written back.
**
** Checked, besides the sanitizers' own checks:
**   - a profile that loads gives a handle of printable ASCII, terminated, a class in range and a
**     plain handle of at most 24 characters;
**   - one that does not load changes nothing;
**   - a loaded profile saved and loaded again gives the same handle, gender and class.
*/
#include <string>

#include "fuzzsupport.h"
#include "profile.h"
#include "state.h"

using namespace hollox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  FuzzInWorkDir here;
  std::filesystem::create_directories("data");
  snprintf(profile_path, sizeof profile_path, "%s", "data/profile-0123456789abcdef.tsv");
  FuzzWriteFile(profile_path, pbtData, nSize);
  run_state = run_state_record{};
  const run_state_record Before = run_state;
  if (!profile_load()) {
    FuzzCheck(strcmp(run_state.display_handle, Before.display_handle) == 0 && run_state.gender == Before.gender &&
                  run_state.player_class == Before.player_class,
              "a profile that did not load changed the survivor");
    return 0;
  }
  size_t nHandle = strnlen(run_state.display_handle, sizeof run_state.display_handle);
  FuzzCheck(nHandle >= 1 && nHandle < sizeof run_state.display_handle, "handle length");
  for (size_t i = 0; i < nHandle; ++i)
    FuzzCheck(run_state.display_handle[i] >= 32 && run_state.display_handle[i] <= 126, "handle byte");
  FuzzCheck(run_state.player_class >= 0 && run_state.player_class < kClassCount, "class");
  FuzzCheck(strnlen(run_state.player, sizeof run_state.player) <= kPlainHandleMax, "plain handle length");

  const run_state_record Loaded = run_state;
  FuzzCheck(profile_save() == 1, "a loaded profile cannot be saved");
  run_state = run_state_record{};
  FuzzCheck(profile_load() == 1, "a saved profile does not load");
  FuzzCheck(strcmp(run_state.display_handle, Loaded.display_handle) == 0 && run_state.gender == Loaded.gender &&
                run_state.player_class == Loaded.player_class && strcmp(run_state.player, Loaded.player) == 0,
            "a saved profile loads as another survivor");
  return 0;
}
