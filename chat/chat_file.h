/*
** chat_file.h - the file operations of the chat settings save that need the operating system:
** a durable replace, a copy that never overwrites, and the process identifier for the temporary
** file's name.
*/
#ifndef CHAT_FILE_H
#define CHAT_FILE_H

#include <cstdio>

/* Renames pszFrom over pszTo, replacing it, with the data on disk when it returns; 1 on success. */
int chat_file_replace(const char *pszFrom, const char *pszTo);
/* Copies pszFrom to a new file pszTo; fails (1/0) rather than overwrite an existing one. */
int chat_file_copy_new(const char *pszFrom, const char *pszTo);
/* A new file for writing, readable by its owner only where the system has such modes (it holds
** the secret); null on failure. An existing file of that name is replaced. */
FILE *chat_file_create(const char *pszPath);
/* This process's identifier. */
unsigned long chat_process_id(void);

#endif
