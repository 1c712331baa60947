// "hub/sync.json", the hub credentials and synchronisation paths: one JSON object that HOLLOX-CONFIG
// writes (through its JSON editor: minified, plain strings, members in the order below) and that
// HOLLOX-SYNC, HOLLOX-CONFIG and the game's chat configuration read through here. The game itself
// only asks whether the file is there before it starts HOLLOX-SYNC.
#pragma once

#include <cstddef>

enum {
  HX_SYNCJSON_TEXT_SIZE = 16384,  // the whole file, terminator included
  HX_SYNCJSON_VALUE_SIZE = 1024,  // the longest value hx_syncjson_write sets, terminator included
};

// The members the setup program sets, in the order it sets them.
enum { HX_SYNC_URL, HX_SYNC_GAME, HX_SYNC_BBS, HX_SYNC_SECRET, HX_SYNC_OUTBOX, HX_SYNC_STATE, HX_SYNC_MEMBERS };
extern const char *const hx_syncjson_names[HX_SYNC_MEMBERS];

// The whole file into text (at most size - 2 bytes, hx_read); 1 when its end was seen.
int hx_syncjson_read(const char *path, char *text, size_t size);

// One member's value from the file's text by the text matcher hx_json_get, the rule the file is
// written for: plain strings, so no escape but a doubled backslash or an escaped quote ever occurs.
// 0 when the member is missing or its value does not fit size - 1 characters.
int hx_syncjson_get(const char *text, int member, char *out, size_t size);

// 1 when the file at path can be opened for reading.
int hx_syncjson_present(const char *path);

// The new text: base (or "{}" when empty) with every member set to values[member], in the order
// above, by the writer's JSON editor set_member (which keeps every other member of base). The
// result goes to out (size bytes); 0 when the editor fails, the text does not fit, or a member
// would not read back through hx_syncjson_get as its value (a control byte the editor escapes, a
// value over HX_SYNCJSON_VALUE_SIZE - 1 characters, or an earlier "name" in base's other text).
typedef int (*hx_syncjson_setter)(char *doc, size_t size, const char *name, const char *value);
int hx_syncjson_write(const char *base, const char *const values[HX_SYNC_MEMBERS], hx_syncjson_setter set_member,
                      char *out, size_t size);
