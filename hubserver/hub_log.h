// HOLLOX-HUB's log: one line per event on standard error, as key=value pairs after a UTC time
// stamp, so a log reader can pick fields without guessing. Callers never pass a secret, a signature
// or a request body; values are quoted and their odd bytes escaped, so nothing a client sends can
// forge a line.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

using HubLogField = std::pair<const char *, std::string>;

void hub_log(const char *level, const char *event, std::initializer_list<HubLogField> fields);

// The text of one value as it appears in a line (exposed for the tests).
std::string hub_log_value(const std::string &value);
