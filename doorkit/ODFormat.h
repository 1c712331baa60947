/*
** ODFormat.h - bounded formatting into fixed-size buffers.
*/
#ifndef ODFORMAT_H
#define ODFORMAT_H

#include <cstdarg>
#include <cstddef>

/*
** Formats into pszDest (nSize bytes), always terminated, cutting to fit. Returns the length the
** full text would have had, or -1 on a formatting error.
*/
int ODFormatBounded(char *pszDest, size_t nSize, const char *pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int ODFormatBoundedV(char *pszDest, size_t nSize, const char *pszFormat, va_list args);

#endif
