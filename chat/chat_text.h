/*
** chat_text.h - the character rules of the shared chat: what may be stored, shown or sent, how a
** name loses its colour codes, and the one escaping used for "chat.json", enrolment and requests.
*/
#ifndef CHAT_TEXT_H
#define CHAT_TEXT_H

#include <cstddef>

/* 1 when c may be stored or shown: 0x20-0x7E except the grave accent. */
int chat_printable(int c);
/* A name as other BBSes see it: pipe colour codes ("|" and two digits) and characters outside
** 0x20-0x7E or the grave accent dropped, at most nMax characters (pszOut holds nMax + 1). */
void chat_plain_name(const char *pszSource, char *pszOut, size_t nMax);
/* Escapes a value for a JSON string: a backslash before '"' and '\'. Refuses (0) any character
** chat_printable rejects, and a result longer than nMaxEscaped characters (pszOut holds
** nMaxEscaped + 1). */
int chat_escape(const char *pszSource, char *pszOut, size_t nMaxEscaped);
/* A chat line width for a screen width: the width minus one within 40-100, else 79 or 100. */
int chat_line_width(int nScreenColumns);

#endif
