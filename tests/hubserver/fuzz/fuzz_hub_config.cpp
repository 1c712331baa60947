// HOLLOX-HUB's settings: the input is a configuration file, then, after a NUL byte, command-line
// words separated by NUL bytes. A parse that succeeds leaves settings a server can start with.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "hub_config.h"
#include "hubfuzz.h"

static std::string file_path() {
  return (std::filesystem::temp_directory_path() / ("hub-fuzz-" + std::to_string(std::random_device{}()) + ".conf")).string();
}

/* The configuration file the runs write, removed when the fuzzer ends. */
struct ConfigFile {
  std::string path = file_path();
  ~ConfigFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ConfigFile file;
  const std::string &path = file.path;
  std::string input((const char *)data, size);
  size_t split = input.find('\0');
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << input.substr(0, split);
  }
  std::vector<std::string> words = {"HOLLOX-HUB", "--config", path};
  if (split != std::string::npos) {
    size_t start = split + 1;
    while (start <= input.size() && words.size() < 16) {
      size_t end = input.find('\0', start);
      if (end == std::string::npos) end = input.size();
      words.push_back(input.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<const char *> argv;
  for (const std::string &w : words) argv.push_back(w.c_str());
  HubConfig config;
  std::string error;
  int result = hub_config_parse((int)argv.size(), argv.data(), &config, &error);
  if (result == HUB_CONFIG_BAD && error.empty()) hubfuzz_fail("refused settings without a reason");
  if (result != HUB_CONFIG_OK) return 0;
  if (config.admin) {
    if (config.db.empty() || config.command.empty()) hubfuzz_fail("admin without db or command");
    return 0;
  }
  if (config.listen_host.empty() || config.cert_file.empty() || config.key_file.empty() || config.db.empty())
    hubfuzz_fail("accepted settings missing a required one");
  if (config.listen_port > 65535) hubfuzz_fail("listen port out of range");
  if ((config.enroll == HUB_ENROLL_LIST) != !config.allow_file.empty()) hubfuzz_fail("enroll list and allow file");
  return 0;
}
