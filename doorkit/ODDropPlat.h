/*
** ODDropPlat.h - the facts about files and paths that the drop-file code cannot learn portably.
*/
#ifndef ODDROPPLAT_H
#define ODDROPPLAT_H

#include <cstddef>
#include <cstdint>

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

/* The separator the kit puts between a directory and a name it joins: '\\' on Windows, '/' on Linux. */
char ODDropPlatSeparator(void);

/* 1 when ch ends a directory part of a path here: '/' on Linux, '/' or '\\' on Windows. */
int ODDropPlatIsSeparator(char ch);

/*
** 1 when pszPath names a regular file (a link is followed), with its size in bytes and the time it
** was last written in 100-nanosecond steps on the system's file clock; 0 for anything else or a failure.
*/
int ODDropPlatRegularFile(const char *pszPath, uint64_t *pnSize, uint64_t *pnWrittenTicks);

#endif
