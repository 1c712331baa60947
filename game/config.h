/*
** config.h - the game's start-up settings: the game directory, "hollox.json", the caller's
** profile key and the background score synchronisation.
*/
#ifndef CONFIG_H
#define CONFIG_H

#include <cstddef>
#include <cstdint>

/* Makes the program's own directory current and ensures "data" exists; sets storage_ok. */
void init_storage(void);
/* Reads "hollox.json"; sets interbbs_enabled and bbs_name from it when it is one JSON object. */
void load_config(void);
/* The same over a text already read. */
void load_config_text(const char *pszText);
/* Starts HOLLOX-SYNC detached when score sharing is on and "hub/sync.json" exists. */
void interbbs_sync_background(void);

/* 64-bit FNV-1a of the caller identity, and the profile path it names. */
uint64_t caller_hash(const char *pszIdentity);
void make_profile_path(const char *pszIdentity);

#endif
