// Reading the settings.
#include "hub_config.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>

// Turns the command line and any configuration files into a HubConfig, or into a one-line reason
// for refusing them. Both sources go through the same key list and the same checking function, so
// a value is accepted or refused alike wherever it comes from. The arguments are walked twice,
// files in the first walk and options in the second, and the value stored last stands. Rules that
// join several settings wait until both walks are over. Values are stored as they are accepted, so
// a failed parse can leave the config partly filled.
const char hub_usage[] =
    "usage: HOLLOX-HUB --listen HOST:PORT --cert FILE --key FILE --db sqlite:PATH|postgresql://...\n"
    "                  [--enroll auto|closed|list --allow FILE] [--rate-limit N] [--db-connections N]\n"
    "                  [--chat-keep N] [--address-connections N] [--address-rate-limit N]\n"
    "                  [--config FILE]\n"
    "       HOLLOX-HUB admin [--config FILE] [--db DB] list | add NAME [GAME] | disable NAME |\n"
    "                  enable NAME | rekey NAME | export [GAME] | messages [GAME] | import DB\n";

// The null ends is_key's loop. "config" is absent, so a file cannot name another file. A key added
// here also needs a branch in apply or a row in kNumbers, or its value is accepted and dropped.
static const char *const kKeys[] = {"listen",     "cert",           "key",       "db", "enroll", "allow",
                                    "rate-limit", "db-connections", "chat-keep", "address-connections",
                                    "address-rate-limit", nullptr};

// Splits at the last colon: "[::1]:8080" gives host "::1" and port 8080, while "::1:80" is
// refused. Nothing is stored until both parts pass.
int hub_config_listen(const std::string &text, HubConfig *config) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return 0;
  std::string host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.front() == '[') {
    // "[]" would leave an empty host, which hub_config_parse takes for a missing listen.
    if (host.size() < 3 || host.back() != ']') return 0;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return 0;  // an IPv6 address needs its brackets
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars takes no sign or leading blank, and the end test refuses trailing text such as
  // "80x". Port 0 passes.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) return 0;
  config->listen_host = host == "localhost" ? "127.0.0.1" : host;
  config->listen_port = value;
  return 1;
}

static int is_key(const std::string &key) {
  for (const char *const *k = kKeys; *k; k++)
    if (key == *k) return 1;
  return 0;
}

/* A whole number from low to high into *out; 0 when the text is not one. */
static int whole_number(const std::string &text, unsigned low, unsigned high, unsigned *out) {
  unsigned n = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end test refuses "10k" and "1.5"; a number too large for unsigned sets failed, so it is
  // refused rather than wrapped.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || n < low || n > high) return 0;
  *out = n;
  return 1;
}

/* The numeric settings: key, range and the refusal for a value outside it. */
struct NumberSetting {
  const char *key;
  unsigned low, high;
  // A pointer to member lets one loop in apply fill whichever field the matching row names.
  unsigned HubConfig::*field;
  const char *refusal;
};

static const NumberSetting kNumbers[] = {
    {"rate-limit", 0, UINT32_MAX, &HubConfig::rate_limit, "rate-limit must be a whole number of requests a minute (0 for none)"},
    {"db-connections", 1, 64, &HubConfig::db_connections, "db-connections must be a whole number from 1 to 64"},
    {"chat-keep", 0, 100000000, &HubConfig::chat_keep,
     "chat-keep must be a whole number of chat lines from 0 (keep every line) to 100000000"},
    {"address-connections", 0, 1000000, &HubConfig::address_connections,
     "address-connections must be a whole number of connections from 0 (no limit) to 1000000"},
    {"address-rate-limit", 0, UINT32_MAX, &HubConfig::address_rate_limit,
     "address-rate-limit must be a whole number of requests a minute (0 for none)"},
};

// Expects a key that is_key accepted: an unknown one matches no branch and still returns 1.
static int apply(const std::string &key, const std::string &value, HubConfig *config, std::string *error) {
  // Caught here, where a file's line number is still known, not later as a setting missing.
  if (value.empty()) {
    *error = key + " needs a value";
    return 0;
  }
  if (key == "listen" && !hub_config_listen(value, config)) {
    *error = "listen must be HOST:PORT (an IPv6 address in brackets)";
    return 0;
  }
  if (key == "cert") config->cert_file = value;
  if (key == "key") config->key_file = value;
  if (key == "db") config->db = value;
  if (key == "enroll") {
    if (value != "auto" && value != "closed" && value != "list") {
      *error = "enroll must be auto, closed or list";
      return 0;
    }
    config->enroll = value == "auto" ? HUB_ENROLL_AUTO : value == "closed" ? HUB_ENROLL_CLOSED : HUB_ENROLL_LIST;
  }
  if (key == "allow") config->allow_file = value;
  for (const NumberSetting &number : kNumbers) {
    if (key != number.key) continue;
    if (!whole_number(value, number.low, number.high, &(config->*number.field))) {
      *error = number.refusal;
      return 0;
    }
  }
  return 1;
}

static std::string trimmed(const std::string &text) {
  // The \r is there for files with CRLF line ends, since getline strips only the \n.
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

static int read_file(const std::string &path, HubConfig *config, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the configuration file " + path;
    return 0;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    // The cut comes before any parsing, so a "#" ends the line even inside a path or URL; such a
    // value has to be given on the command line.
    std::string text = trimmed(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    size_t equals = text.find('=');
    std::string key = equals == std::string::npos ? "" : trimmed(text.substr(0, equals));
    // A line without "=" has an empty key and stops here, so the substr below never sees npos.
    if (!is_key(key)) {
      *error = path + ":" + std::to_string(number) + ": want one of listen, cert, key, db, enroll, allow, rate-limit, db-connections, chat-keep, address-connections, address-rate-limit = VALUE";
      return 0;
    }
    std::string reason;
    if (!apply(key, trimmed(text.substr(equals + 1)), config, &reason)) {
      *error = path + ":" + std::to_string(number) + ": " + reason;
      return 0;
    }
  }
  return 1;
}

/* "--name value" or "--name=value" at argv[*i]; advances *i past what it took. */
static int option(int argc, const char *const *argv, int *i, std::string *name, std::string *value) {
  const char *arg = argv[*i];
  if (std::strncmp(arg, "--", 2) != 0) return 0;
  const char *equals = std::strchr(arg, '=');
  if (equals) {
    *name = std::string(arg + 2, equals);
    *value = equals + 1;
    return 1;
  }
  *name = arg + 2;
  // The next argument is the value whatever it looks like, even with leading dashes.
  if (*i + 1 >= argc) return 0;
  *value = argv[++*i];
  return 1;
}

int hub_config_parse(int argc, const char *const *argv, HubConfig *config, std::string *error) {
  // Help wins wherever it stands, before any file is read or setting stored.
  for (int i = 1; i < argc; i++)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return HUB_CONFIG_HELP;
  int first = 1;
  if (argc > 1 && !std::strcmp(argv[1], "admin")) {
    config->admin = true;
    first = 2;
  }
  // The file first, so that the command line can override any of its keys.
  for (int i = first; i < argc; i++) {
    std::string name, value;
    // A malformed option is passed over here, because the second walk meets it again and reports
    // it.
    if (option(argc, argv, &i, &name, &value) && name == "config" && !read_file(value, config, error))
      return HUB_CONFIG_BAD;
  }
  for (int i = first; i < argc; i++) {
    std::string name, value;
    // Kept because option may move i on to the value, while the message must name the option.
    const char *given = argv[i];
    if (config->admin && std::strncmp(given, "--", 2) != 0) {
      config->command.push_back(given);
      continue;
    }
    // "config" is accepted but not applied, its file having been read in the first walk.
    if (!option(argc, argv, &i, &name, &value) || (name != "config" && !is_key(name))) {
      *error = std::string("unknown or incomplete option ") + given;
      return HUB_CONFIG_BAD;
    }
    if (name != "config" && !apply(name, value, config, error)) return HUB_CONFIG_BAD;
  }
  if (config->admin) {
    if (config->db.empty() || config->command.empty()) {
      *error = "admin needs db and a command";
      return HUB_CONFIG_BAD;
    }
    return HUB_CONFIG_OK;
  }
  if (config->listen_host.empty() || config->cert_file.empty() || config->key_file.empty() || config->db.empty()) {
    *error = "listen, cert, key and db must all be given";
    return HUB_CONFIG_BAD;
  }
  // Refuses either one without the other: enroll auto with an allow file compares false with true.
  // Checked last because the two may come from different sources and in either order.
  if ((config->enroll == HUB_ENROLL_LIST) != !config->allow_file.empty()) {
    *error = "allow names the file of enroll list, and only of it";
    return HUB_CONFIG_BAD;
  }
  return HUB_CONFIG_OK;
}
