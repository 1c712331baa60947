// The query part of a request target.
#pragma once

#include <string>

// The first value of name in query ("a=1&b=2"), with "+" and %XX decoded; empty when absent.
std::string hub_query_value(const std::string &query, const char *name);
