/*
** plainterm.cpp - the notice for callers without ANSI. Every screen after it places text by
** cursor position, which a plain terminal would show run together on one line, so the notice
** itself is plain lines only.
*/
#include "plainterm.h"

#include "doorkit.h"
#include "keyinput.h"

namespace hollox {

static const char kPlainNotice[] =
    "\r\n"
    "HOLLOX - Calenvale\r\n"
    "\r\n"
    "HOLLOX needs an ANSI terminal: its screens are drawn with colour and\r\n"
    "cursor positioning. Your BBS reports a plain text terminal.\r\n"
    "\r\n"
    "[A] GO ON WITH ANSI ANYWAY (if your terminal does show ANSI)\r\n"
    "[Q] RETURN TO BBS\r\n";

int caller_has_ansi(void) { return od_control.user_ansi || od_control.user_avatar; }

void plain_terminal_check(void) {
  if (caller_has_ansi()) return;
  od_disp_str(kPlainNotice);
  while (od_carrier()) {
    int key = game_key_upper(kKeyWaitForever);
    if (key == 'A') {
      od_control.user_ansi = 1;
      return;
    }
    if (key == 'Q' || key == kEscapeKey) od_exit(0, 0);
  }
}

} // namespace hollox
