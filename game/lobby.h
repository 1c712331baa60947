/*
** lobby.h - the lobby menu and the October welcome with its opening scenes.
*/
#ifndef LOBBY_H
#define LOBBY_H

namespace hollox {

/* Offers the ten-scene opening in October. */
void october_welcome(void);
/* Draws the lobby screen of the live month. */
void draw_lobby(void);
/* Runs the lobby until the caller leaves or the line drops. */
void lobby(void);

} // namespace hollox

#endif
