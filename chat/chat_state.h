/*
** chat_state.h - the state the game's main thread and the chat worker share: the settings of the
** visit (written before the worker starts), and under guard the hub's counters, the last sixteen
** display lines and the queue of outgoing messages.
*/
#ifndef CHAT_STATE_H
#define CHAT_STATE_H

#include <cstddef>
#include <cstdint>
#include <mutex>

enum {
  CHAT_LINES = 16,
  CHAT_LINE_SIZE = 384,
  CHAT_QUEUE = 8,
  CHAT_TEXT_SIZE = 161,
  CHAT_ID_SIZE = 33,
  CHAT_BBS_SIZE = 65,
  CHAT_SECRET_SIZE = 257,
  CHAT_URL_SIZE = 512,
  CHAT_GAME_SIZE = 49,
  CHAT_HASH_SIZE = 65,
  CHAT_HANDLE_SIZE = 33
};

/* One outgoing message; its event identifier stays the same through every retry. */
struct chat_entry {
  char text[CHAT_TEXT_SIZE];
  char event[CHAT_ID_SIZE];
};

struct chat_shared {
  /* Settings of the visit: written by qfen_chat_start before the worker exists. */
  char bbs[CHAT_BBS_SIZE];
  char secret[CHAT_SECRET_SIZE];
  char url[CHAT_URL_SIZE];
  char game_id[CHAT_GAME_SIZE];
  char session[CHAT_ID_SIZE];
  char caller_hash[CHAT_HASH_SIZE];
  char handle[CHAT_HANDLE_SIZE];
  int display_width;
  /* The worker's alone. */
  uint64_t sequence;
  /* Under guard. */
  int64_t cursor;
  int players, bbses, chatting;
  int online;
  uint32_t generation;
  int line_count;
  char lines[CHAT_LINES][CHAT_LINE_SIZE];
  int queued;
  chat_entry queue[CHAT_QUEUE];
  int in_chat;
  int stopping;
  int worker_done; /* the worker has ended (lets stop wait on a clock) */
  /* The main thread's alone. */
  int running;
  int active;
};

extern chat_shared chat;
/* The lock of the shared fields; it lives until the process ends, since a worker left behind by a
** timed-out stop may still take it. */
std::mutex &chat_guard(void);

/* Forgets everything: the state of a process that has not started chat. */
void chat_reset(void);

/* Appends a display line, filtered and cut to display_width; the caller holds guard. */
void add_line(const char *pszText);
/* Queues a message (text cut to 160 characters) with its event identifier; 0 when the queue is
** full. The caller holds guard. */
int chat_queue_add(const char *pszText, const char *pszEvent);
/* Drops the oldest queued message; the caller holds guard. */
void chat_queue_pop(void);

#endif
