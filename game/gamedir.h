/*
** gamedir.h - the directory work of the game's storage: the program's directory, the data
** directory, the lock and marker directories, and how old a path is.
*/
#ifndef GAMEDIR_H
#define GAMEDIR_H

/* Results of game_dir_make. */
enum {
  kGameDirMade = 1,   /* this call made it */
  kGameDirThere = 0,  /* a directory of that name was there already */
  kGameDirTaken = -1, /* something that is no directory has the name */
  kGameDirFailed = -2 /* any other failure */
};
int game_dir_make(const char *pszPath);

/* Makes pszPath the current directory; 1 on success. */
int game_dir_change(const char *pszPath);

/* What a path names; a link is not followed. */
enum { kGamePathAbsent = 0, kGamePathDirectory = 1, kGamePathOther = 2, kGamePathUnknown = -1 };
int game_path_kind(const char *pszPath);

/* Removes a file, a link or an empty directory; 1 when nothing is left there. */
int game_path_remove(const char *pszPath);

/*
** Removes pszPath with everything below it; a link is removed, never followed. 1 when nothing is
** left there (also when nothing was), 0 when something could not be removed.
*/
int game_dir_remove_tree(const char *pszPath);

/* Seconds since pszPath was last written (negative when its time lies ahead); 1 on success. */
int game_path_age_seconds(const char *pszPath, long long *pnSeconds);

#endif
