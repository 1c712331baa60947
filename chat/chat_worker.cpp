/*
** chat_worker.cpp - a visit's chat: reading "chat.json", starting and stopping the worker, and the
** worker's cadence of polls and messages. The worker never touches the door kit.
*/
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "chat.h"
#include "chat_exchange.h"
#include "chat_settings.h"
#include "chat_random.h"
#include "chat_sha.h"
#include "chat_state.h"
#include "chat_text.h"
#include "doorkit.h"
#include "hubclient.h"

enum { MIN_SECRET = 32, TICK_MS = 100, ROOM_TICKS = 20, IDLE_TICKS = 100 };

static std::thread *pWorker;

/* Signalled when the worker ends; lives as long as the guard does. */
static std::condition_variable &worker_ended(void) {
  static std::condition_variable *pEnded = new std::condition_variable;
  return *pEnded;
}

/* Signalled when the worker must stop: it wakes from its tick at once to say "leave", which then
** has the stop's short wait to reach the hub, not what is left of it after a tick's sleep. */
static std::condition_variable &worker_wake(void) {
  static std::condition_variable *pWake = new std::condition_variable;
  return *pWake;
}

/* The settings of "chat.json" into chat; 1 when chat is on and usable. */
static int read_settings(void) {
  static char szText[CHAT_SETTINGS_TEXT_SIZE];
  static cj_doc doc;
  chat_settings settings = {chat.bbs, sizeof chat.bbs, chat.secret, sizeof chat.secret, chat.url, sizeof chat.url, 0, 0};
  if (chat_settings_read(szText, &doc, &settings) != CHAT_SETTINGS_READ) return 0;
  return settings.enabled && settings.taken == CHAT_TOOK_ALL && strlen(chat.secret) >= MIN_SECRET &&
         strncmp(chat.url, "https://", 8) == 0;
}

/* One pass of the worker's loop until it is told to stop. */
static void worker_main(void) {
  int nTicks = IDLE_TICKS;
  int nPreviousInChat = -1;
  for (;;) {
    chat_entry entry;
    int bQueued, bStopping, bInChat;
    {
      std::lock_guard<std::mutex> lock(chat_guard());
      bQueued = chat.queued > 0;
      bStopping = chat.stopping;
      bInChat = chat.in_chat;
      if (bQueued) entry = chat.queue[0];
    }
    if (bStopping) {
      exchange("leave", 0, nullptr);
      break;
    }
    int bNow = bInChat != nPreviousInChat || ((bQueued || bInChat) && nTicks >= ROOM_TICKS) ||
               nTicks >= IDLE_TICKS;
    if (bNow) {
      int bOk = exchange(bQueued ? "message" : "poll", bInChat, bQueued ? &entry : nullptr);
      {
        std::lock_guard<std::mutex> lock(chat_guard());
        if (bOk && bQueued) {
          /* the room may have added entries, never removed one: the first is still ours */
          chat_queue_pop();
        } else if (!bOk) {
          ++chat.generation;
          chat.online = 0;
        }
      }
      nTicks = 1;
    } else {
      ++nTicks;
    }
    {
      std::unique_lock<std::mutex> lock(chat_guard());
      worker_wake().wait_for(lock, std::chrono::milliseconds(TICK_MS), [] { return chat.stopping != 0; });
    }
    nPreviousInChat = bInChat;
  }
  std::lock_guard<std::mutex> lock(chat_guard());
  chat.worker_done = 1;
  worker_ended().notify_all();
}

/* The worker thread, or null when the system cannot start one: chat then stays off for the visit
** instead of the failure ending the caller's game. */
static std::thread *start_worker(void) {
  try {
    return new std::thread(worker_main);
  } catch (const std::exception &) {
    return nullptr;
  }
}

void qfen_chat_start(const char *pszPlayer, const char *pszIdentity, const char *pszGameId) {
  if (chat.running || chat.active) return;
  chat_reset();
  if (!read_settings() || !chat_make_id(chat.session)) {
    chat_reset();
    return;
  }
  chat.display_width = chat_line_width(od_control.user_screen_cols);
  chat_plain_name(pszPlayer != nullptr ? pszPlayer : "", chat.handle, CHAT_HANDLE_SIZE - 1);
  if (chat.handle[0] == '\0') snprintf(chat.handle, sizeof chat.handle, "%s", "Player");
  const char *pszWho = pszIdentity != nullptr ? pszIdentity : (pszPlayer != nullptr ? pszPlayer : "");
  chat_sha_hex(pszWho, strlen(pszWho), chat.caller_hash);
  snprintf(chat.game_id, sizeof chat.game_id, "%s", pszGameId != nullptr ? pszGameId : "");
  pWorker = start_worker();
  if (pWorker == nullptr) {
    chat_reset();
    return;
  }
  chat.running = 1;
  chat.active = 1;
}

void qfen_chat_stop(void) {
  if (chat.running && pWorker != nullptr) {
    std::unique_lock<std::mutex> lock(chat_guard());
    chat.stopping = 1;
    worker_wake().notify_all();
    int bEnded = worker_ended().wait_for(lock, std::chrono::milliseconds(TICK_MS),
                                         [] { return chat.worker_done != 0; });
    lock.unlock();
    if (bEnded) {
      pWorker->join();
      delete pWorker;
    } else {
      pWorker->detach(); /* busy with a request: it finishes alone */
      delete pWorker;
    }
    pWorker = nullptr;
  }
  chat.active = 0;
  chat.running = 0;
}

int qfen_chat_enabled(void) { return chat.active; }
