/*
** Fuzzes "hub/sync.json": HOLLOX-CONFIG's write over an old file and every program's read of it.
**
** The input is the old file, then the hub address, the BBS name and the secret, each after a zero
** byte. Checked, besides the sanitizers' own checks:
**   - the file read whole gives each member terminated within the size it is read into;
**   - whenever the setup program's build of the new text succeeds, every member reads back
**     through the file's own reader as exactly the value that was set, so HOLLOX-SYNC and the
**     chat configuration see what HOLLOX-CONFIG wrote.
*/
#include <string>

#include "fuzzsupport.h"
#include "hx_syncjson.h"
#include "setup.h"
#include "setupplat.h"

namespace hollox_setup {
SetupState setup;
}

using namespace hollox_setup;

static void Take(char *pszField, size_t nSize, const std::string &value) {
  snprintf(pszField, nSize, "%s", value.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  static int bOpen = 0;
  if (!bOpen) FuzzCheck((bOpen = json_open()) == 1, "the JSON editor does not open");
  std::string base, rest, url, more, bbs, secret;
  FuzzSplit(pbtData, nSize, &base, &rest);
  FuzzSplit(reinterpret_cast<const uint8_t *>(rest.data()), rest.size(), &url, &more);
  FuzzSplit(reinterpret_cast<const uint8_t *>(more.data()), more.size(), &bbs, &secret);

  std::string path = FuzzWriteFile("sync.json", base.data(), base.size());
  static char szText[HX_SYNCJSON_TEXT_SIZE];
  if (hx_syncjson_read(path.c_str(), szText, sizeof szText)) {
    for (int nMember = 0; nMember < HX_SYNC_MEMBERS; ++nMember) {
      char szValue[40];
      if (hx_syncjson_get(szText, nMember, szValue, sizeof szValue)) FuzzCheck(FuzzTerminated(szValue), "a member is not terminated");
    }
  }

  Take(setup.szSyncText, sizeof setup.szSyncText, base);
  Take(setup.szHubUrl, sizeof setup.szHubUrl, url);
  Take(setup.szBbsName, sizeof setup.szBbsName, bbs);
  Take(setup.szSecret, sizeof setup.szSecret, secret);
  static char szNew[SETUP_TEXT_SIZE];
  if (!build_sync_text(szNew)) return 0;
  const char *apszWanted[HX_SYNC_MEMBERS] = {setup.szHubUrl,         "hollox",
                                             setup.szBbsName,        setup.szSecret,
                                             setup_paths.pszOutbox,  setup_paths.pszCursor};
  for (int nMember = 0; nMember < HX_SYNC_MEMBERS; ++nMember) {
    static char szValue[SETUP_TEXT_SIZE];
    FuzzCheck(hx_syncjson_get(szNew, nMember, szValue, sizeof szValue) == 1, "a member written cannot be read");
    FuzzCheck(strcmp(szValue, apszWanted[nMember]) == 0, "a member reads back as another value");
  }
  return 0;
}
