/*
** fileage.h - makes a file or directory look old, as one left behind by a process long gone. The
** standard library cannot set a directory's time on every platform.
*/
#ifndef FILEAGE_H
#define FILEAGE_H

/* Sets the last-change time of pszPath to nSeconds ago. Returns 1 on success. */
int TestFileMakeOld(const char *pszPath, int nSeconds);

#endif
