/*
** ODDropText.h - the strict text checks of BBSDEV.DRP: UTF-8, language tags, UTC times and
** decimal numbers without leading zeros.
*/
#ifndef ODDROPTEXT_H
#define ODDROPTEXT_H

#include <cstddef>
#include <cstdint>

/*
** Decodes the UTF-8 sequence at pbtText (nLength bytes available). Returns its length, 1 to 4, and
** stores the code point; 0 for anything but the shortest form of a code point up to U+10FFFF that
** is not a UTF-16 surrogate.
*/
int ODUtf8Decode(const uint8_t *pbtText, size_t nLength, uint32_t *pnCodePoint);

/*
** 1 when the line is well-formed UTF-8 without control characters (below U+0020, U+007F to
** U+009F) and, when not empty, neither begins nor ends with a space character.
*/
int ODUtf8LineAcceptable(const char *pszLine);

/* The longest prefix of pszText of at most nMaxBytes bytes that does not split a sequence. */
size_t ODUtf8CutLength(const char *pszText, size_t nMaxBytes);

/* 1 when pszTag is a well-formed BCP 47 language tag (any case), grandfathered tags included. */
int ODLanguageTagValid(const char *pszTag);

/*
** Reads "YYYY-MM-DDTHH:MM:SSZ" (exactly 20 characters, a real UTC date and time) into seconds
** since 1970-01-01 00:00:00 UTC; years before 1970 give 0. 1 on success.
*/
int ODUtcTimeParse(const char *pszText, int64_t *pnSeconds);

/*
** A decimal number of digits only, without a leading zero ("0" itself is allowed), not above
** nMaximum. 1 on success with the value stored.
*/
int ODDecimalParse(const char *pszText, uint64_t nMaximum, uint64_t *pnValue);

#endif
