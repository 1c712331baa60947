#include "kitsession.h"

#include <cstring>

#include "doorkit.h"

static tTestSocket sPeer = 0;

static void ClearCallerFields(void) {
  od_control.user_ansi = 1;
  od_control.user_avatar = 0;
  od_control.user_rip = 0;
  strcpy(od_control.user_name, "Test Caller");
  od_control.user_time_left = 60;
}

int TestKitStartSocketSession(void) {
  tTestSocket door = 0;
  if (!TestSocketPairOpen(&door, &sPeer)) return 0;
  ClearCallerFields();
  od_control.remote_bps = 38400;
  od_control.com_use_socket = 1;
  od_control.com_open_handle = (uint32_t)door;
  od_init();
  return od_control.error_code == ERR_NONE && od_control_get() != nullptr;
}

int TestKitStartLocalSession(void) {
  ClearCallerFields();
  od_control.remote_bps = 0;
  od_control.force_local = 1;
  od_init();
  return od_control_get() != nullptr;
}

tTestSocket TestKitPeer(void) { return sPeer; }

void TestKitSetTerminal(tTestTerminal eKind) {
  od_control.user_ansi = eKind == kTestAnsi;
  od_control.user_avatar = eKind == kTestAvatar;
  od_control.current_attribute = 0xFFFF;
  od_control.error_code = ERR_NONE;
}

std::string TestKitRead(void) { return TestSocketRead(sPeer, 50, 10); }

void TestKitDiscard(void) { (void)TestSocketRead(sPeer, 5, 5); }
