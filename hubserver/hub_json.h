// Reading request bodies and writing reply text. A body is one JSON object read by the programs'
// strict reader (hx_strict.h); its members are then checked one by one, and the first member out of
// place refuses the whole request (the reply says which).
#pragma once

#include <cstdint>
#include <string>

#include "hub.h"
#include "hx_strict.h"

// The body as one JSON object of valid UTF-8 without NUL bytes or repeated member names; else 400.
int hub_body_object(const std::string &body, cj_doc *doc, HubReply *reply);

// A string member's value with its escapes decoded to UTF-8; 0 when missing, not a string or
// holding an escape that names no character (a lone surrogate).
int hub_string(const cj_doc *doc, const char *name, std::string *out);

// A string member of shortest to longest characters holding no control character (C0, DEL, C1).
int hub_text_member(const cj_doc *doc, const char *name, size_t shortest, size_t longest, std::string *out,
                    HubReply *reply);
// A whole number from lowest to highest (no fraction, no exponent, no boolean).
int hub_int_member(const cj_doc *doc, const char *name, int64_t lowest, int64_t highest, int64_t *out,
                   HubReply *reply);
// Lower-case hexadecimal of exactly digits characters.
int hub_hex_member(const cj_doc *doc, const char *name, size_t digits, std::string *out, HubReply *reply);
// The two leaderboards: the modes a score event may name and a board may be asked for.
extern const char *const hub_modes[];

// One of the texts in choices (a null-terminated list).
int hub_choice_member(const cj_doc *doc, const char *name, const char *const *choices, std::string *out,
                      HubReply *reply);

// Characters (code points) of valid UTF-8 text.
size_t hub_utf8_length(const std::string &text);
// Whether text holds a C0 control, DEL or a C1 control (U+0080 to U+009F).
bool hub_has_control(const std::string &text);

// text between double quotes as JSON; ascii_only writes every non-ASCII character as \u escapes.
// 0 when text holds a control byte (the hub never stores one).
int hub_json_quote(const std::string &text, bool ascii_only, std::string *out);
