// Reading a secret an operator types: not shown on the terminal while typed.
#pragma once

#include <string>

// One line from standard input, without its line end. At a terminal the prompt goes to standard
// error and the typing is not echoed; from a pipe or a file the line is read as it comes. False at
// the end of the input.
bool hub_read_secret_line(const char *prompt, std::string *line);
