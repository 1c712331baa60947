/*
** profile.h - the caller's survivor: handles with colour codes, the profile file kept per caller
** and the screens that load or create it.
**
** A handle is kept twice: display_handle as typed (up to 127 characters, "|nn" colour codes
** included) and player, its plain form of at most 24 visible characters for score records and
** lists.
*/
#ifndef PROFILE_H
#define PROFILE_H

namespace hollox {

enum {
  kPlainHandleMax = 24,   /* visible characters kept in player */
  kHandleInputMax = 55,   /* characters the handle line accepts */
  kProfileLineMax = 255   /* characters of the profile file's first line that are read */
};

/* The colour a "|nn" code at handle selects (1-15), or 0 when no code starts there. */
int handle_colour_code(const char *handle);
/* Writes the plain form of handle into player ("TRAVELER" when nothing visible is left). */
void make_plain_handle(const char *handle);
/* Draws handle in its colours from (column, row), one character per cell. */
void render_handle(int column, int row, const char *handle);

/*
** Reads profile_path into display_handle, gender and player_class (and player). 1 when the file's
** first line is a well-formed profile; 0 leaves every global as it was.
*/
int profile_load(void);
/* Replaces the file at profile_path with the current survivor. 1 on success. */
int profile_save(void);
/* Loads or creates the caller's survivor for this visit and saves what the caller chose. */
void profile_setup(void);

} // namespace hollox

#endif
