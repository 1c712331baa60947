/*
** chat.h - the shared chat lobby as the game uses it: the configuration mode, the worker of a
** visit, and the lobby's status line and chat room.
*/
#ifndef CHAT_H
#define CHAT_H

/* The SysOp's chat setup: nSwitch 1 enables, 0 disables, -1 asks. Returns the exit code: 0 when
** "chat.json" was written, 1 otherwise. */
int qfen_chat_config(const char *pszBbsName, const char *pszGameId, int nSwitch);

/* Starts the chat worker for this visit when "chat.json" says chat is on; else does nothing.
** pszIdentity may be null (the player's name then stands for the caller). */
void qfen_chat_start(const char *pszPlayer, const char *pszIdentity, const char *pszGameId);
/* Asks the worker to say goodbye and waits for it at most about 100 ms. */
void qfen_chat_stop(void);
/* 1 while chat is available in this visit. */
int qfen_chat_enabled(void);

/* The lobby's one-line chat status at (row, column), exactly nWidth characters; nothing when off. */
void qfen_chat_status(int nRow, int nColumn, int nWidth);
/* The chat room; returns when the caller leaves it or the connection is lost. */
void qfen_chat_room(void);

#endif
