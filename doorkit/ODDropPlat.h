/*
** ODDropPlat.h - the facts about files and paths that the drop-file code cannot learn portably.
*/
#ifndef ODDROPPLAT_H
#define ODDROPPLAT_H

#include <cstddef>

/* 1 when the file carries the hidden or system attribute (Windows); Linux files never do. */
int ODDropPlatIsHiddenOrSystem(const char *pszPath);

/*
** 1 when the path is absolute on this platform: on Windows a drive letter, a colon and a slash or
** backslash, or two leading slashes or backslashes (a network path); on Linux a leading slash.
*/
int ODDropPlatPathIsAbsolute(const char *pszPath);

/*
** The absolute form of pszPath, taken against the current directory now, so that the file can be
** found again after the door changes directory. 1 on success; 0 when it does not fit nSize.
*/
int ODDropPlatAbsolutePath(const char *pszPath, char *pszAbsolute, size_t nSize);

#endif
