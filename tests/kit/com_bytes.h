/*
** Byte helpers and the telnet send-escaping cases shared by the connection-layer tests: the pure
** telnet machine (test_com_telnet.cpp) and the socket that escapes on the wire (test_com_socket.cpp)
** check the same table.
*/
#ifndef COMBYTES_H
#define COMBYTES_H

#include <cstdint>
#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back((char)(uint8_t)v);
  return s;
}

/* Shows bytes as numbers, so a failed comparison is readable. */
inline std::string Show(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += std::to_string(c);
  }
  return "[" + out + "]";
}

struct EscapeCase {
  const char *pszName;
  std::string in;
  std::string out;
};

inline const EscapeCase kEscapeCases[] = {
    {"A CR B", Bytes({'A', 13, 'B'}), Bytes({'A', 13, 0, 'B'})},
    {"A CR LF", Bytes({'A', 13, 10}), Bytes({'A', 13, 10})},
    {"255", Bytes({255}), Bytes({255, 255})},
    {"trailing CR", Bytes({'A', 13}), Bytes({'A', 13, 0})},
    {"CR CR LF", Bytes({13, 13, 10}), Bytes({13, 0, 13, 10})},
    {"LF alone", Bytes({10, 'x'}), Bytes({10, 'x'})},
    {"255 255 CR", Bytes({255, 255, 13}), Bytes({255, 255, 255, 255, 13, 0})},
    {"empty", "", ""},
};

#endif
