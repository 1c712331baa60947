// Reading a secret from a terminal with its echo off, on POSIX.
#include "hub_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

bool hub_read_secret_line(const char *prompt, std::string *line) {
  termios shown{};
  bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shown) == 0;
  if (terminal) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios hidden = shown;
    hidden.c_lflag &= ~(tcflag_t)ECHO;
    hidden.c_lflag |= ECHONL;  // the Enter still moves to the next line
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  bool got = (bool)std::getline(std::cin, *line);
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
  if (got && !line->empty() && line->back() == '\r') line->pop_back();
  return got;
}
