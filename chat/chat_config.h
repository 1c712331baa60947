/*
** chat_config.h - the chat setup run on a given console: answers read from one stream, messages
** written to another (qfen_chat_config gives it the process's standard streams).
*/
#ifndef CHAT_CONFIG_H
#define CHAT_CONFIG_H

#include <cstdio>

/* qfen_chat_config with its answers from pIn and its messages to pOut. */
int chat_config_with(FILE *pIn, FILE *pOut, const char *pszBbsName, const char *pszGameId, int nSwitch);

#endif
