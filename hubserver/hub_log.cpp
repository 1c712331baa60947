// The structured log lines.
#include "hub_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

// Builds one key=value line per event from the caller's fields, quoting values that need it, and
// writes it to standard error. This lock covers both the stamping and the writing, so threads'
// lines come out whole and in the order they were stamped.
static std::mutex log_lock;

static bool needs_quotes(const std::string &value) {
  if (value.empty()) return true;
  for (unsigned char c : value)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c >= 0x7F) return true;
  return false;
}

/* Printable ASCII stays; quotes and backslashes are escaped; every other byte becomes \xNN. */
std::string hub_log_value(const std::string &value) {
  if (!needs_quotes(value)) return value;
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < ' ' || c >= 0x7F) {
      // Room for four characters and the terminator: a newline becomes \x0a.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

void hub_log(const char *level, const char *event, std::initializer_list<HubLogField> fields) {
  std::string line;
  for (const HubLogField &field : fields) {
    if (field.second.empty()) continue;  // a field that does not apply to this event
    line += ' ';
    line += field.first;
    line += '=';
    line += hub_log_value(field.second);
  }
  // gmtime may return a buffer shared by the whole process, so the lock must be taken before that
  // call and held until strftime has read the result.
  std::lock_guard<std::mutex> hold(log_lock);
  std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  if (const std::tm *utc = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", utc);
  std::fprintf(stderr, "ts=%s level=%s event=%s%s\n", stamp, level, event, line.c_str());
  std::fflush(stderr);
}
