/*
** chat_random.h - random identifiers from the system's generator: the visit's session and each
** message's event identifier.
*/
#ifndef CHAT_RANDOM_H
#define CHAT_RANDOM_H

#include <cstddef>

/* 16 random bytes as 32 lower-case hex digits and a zero; 1 on success. */
int chat_make_id(char szId[33]);

#endif
