/*
** Fuzzes the game's read of "hollox.json" (load_config), alone and after HOLLOX-CONFIG wrote it.
**
** The input is a "hollox.json", then a zero byte and a BBS name. Checked, besides the sanitizers':
**   - after any file the BBS name is terminated, 1-63 bytes, and the sharing switch is 0 or 1;
**   - a file the setup program builds with a plain name (printable ASCII, no quote or backslash, up
**     to 63 bytes) gives the game that very name and the sharing switch it was built with.
*/
#include <string>

#include "config.h"
#include "fuzzsupport.h"
#include "setup.h"
#include "state.h"

namespace hollox_setup {
SetupState setup;
}

static void LoadFrom(const std::string &text) {
  FuzzWriteFile("hollox.json", text.data(), text.size());
  snprintf(bbs_name, sizeof bbs_name, "%s", "Q-FEN ONLINE");
  interbbs_enabled = 0;
  load_config();
  size_t nName = strnlen(bbs_name, sizeof bbs_name);
  FuzzCheck(nName >= 1 && nName < sizeof bbs_name, "BBS name length");
  FuzzCheck(interbbs_enabled == 0 || interbbs_enabled == 1, "sharing switch");
}

static bool PlainName(const std::string &name) {
  if (name.empty() || name.size() >= sizeof bbs_name) return false;
  for (unsigned char ch : name)
    if (ch < 0x20 || ch > 0x7e || ch == '"' || ch == '\\') return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  static int bOpen = 0;
  if (!bOpen) FuzzCheck((bOpen = hollox_setup::json_open()) == 1, "the JSON editor does not open");
  FuzzInWorkDir here;
  std::string file, name;
  FuzzSplit(pbtData, nSize, &file, &name);
  LoadFrom(std::string(reinterpret_cast<const char *>(pbtData), nSize));

  int bSharing = nSize % 2;
  name = name.c_str();
  snprintf(hollox_setup::setup.szBbsName, sizeof hollox_setup::setup.szBbsName, "%s", name.c_str());
  snprintf(hollox_setup::setup.szDomain, sizeof hollox_setup::setup.szDomain, "%s", "bbs.example.org");
  hollox_setup::setup.szGameText[0] = '\0';
  static char szNew[hollox_setup::SETUP_TEXT_SIZE];
  if (!PlainName(name) || !hollox_setup::build_game_text(bSharing, szNew)) return 0;
  LoadFrom(szNew);
  FuzzCheck(name == bbs_name, "the game reads another BBS name than setup wrote");
  FuzzCheck(interbbs_enabled == bSharing, "the game reads another sharing switch than setup wrote");
  return 0;
}
