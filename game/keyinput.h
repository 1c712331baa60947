/*
** keyinput.h - the one way game screens read the caller's keys.
**
** Keys come through the kit's sequence decoder, so a cursor or function key (ESC [ A, ESC O P,
** ESC [ 1 1 ~ ...) never reaches a prompt as an Escape followed by letters; such keys are skipped.
** Escape itself arrives once nothing follows it within the decoder's sequence timing.
*/
#ifndef KEYINPUT_H
#define KEYINPUT_H

#include <cstdint>

namespace hollox {

enum {
  kNoKey = -1,     /* nothing came in time, or the session is ending */
  kEscapeKey = 27,
  kKeyWaitForever = -1
};

/* The next character key, 0-255 (a NUL byte is 0); kNoKey when none came within nTimeoutMs. */
int game_key(int32_t nTimeoutMs);
/* The same with the letters a-z folded to upper case. */
int game_key_upper(int32_t nTimeoutMs);

} // namespace hollox

#endif
