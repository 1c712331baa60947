/*
** main_posix.cpp - the Linux entry: the BBS's arguments are joined into one command-line text, as
** Windows hands a GUI program its command line, and the game takes it from there.
*/
#include <cstring>
#include <string>

#include "entry.h"
#include "hx_os.h"

/* Arguments with blanks are quoted so the door kit's splitter gives them back whole. */
static std::string join_arguments(int argc, char **argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    bool bQuote = argv[i][0] == '\0' || strpbrk(argv[i], " \t") != nullptr;
    if (bQuote) text += '"';
    text += argv[i];
    if (bQuote) text += '"';
  }
  return text;
}

int main(int argc, char **argv) {
  hx_os_note_invocation(argc > 0 ? argv[0] : nullptr);
  std::string text = join_arguments(argc, argv);
  return game_main(text.c_str(), 1);
}
