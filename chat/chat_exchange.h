/*
** chat_exchange.h - one "/v1/chat" request of the worker: its body, its signature, and what the
** reply changes in the shared state.
*/
#ifndef CHAT_EXCHANGE_H
#define CHAT_EXCHANGE_H

#include <cstddef>
#include <cstdint>

#include "chat_state.h"

enum { CHAT_BODY_SIZE = 2048, CHAT_REPLY_SIZE = 32768 };

/* The request body of an operation ("poll", "message", "leave") at the given time, with the next
** sequence number already in chat.sequence and the cursor given; 0 when a value cannot be escaped
** or the body does not fit. */
int chat_build_body(const char *pszOperation, int bInChat, const chat_entry *pEntry, int64_t nTime,
                    int64_t nCursor, char *pszBody, size_t nSize);
/* Lower-case hex HMAC-SHA-256 of the body under chat.secret. */
void chat_sign(const char *pszBody, char szSignature[65]);
/* Checks a reply text is one JSON object and, when bApply, stores its counters, cursor and lines
** under guard; 0 (nothing stored) when it is not. */
int chat_take_reply(const char *pszReply, int bApply);
/* One request to the hub; 1 on success. Worker thread only. */
int exchange(const char *pszOperation, int bInChat, const chat_entry *pEntry);

#endif
