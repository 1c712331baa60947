/*
** The telnet side of the local host's --stdio bridge: what a telnet caller's bytes become on the
** door's terminal, in one piece or split anywhere, and the door's bytes on their way to the caller.
*/
#include <gtest/gtest.h>

#include <string>

#include "bbshost.h"

namespace {

std::string Filter(tHostTelnetIn *pState, const std::string &in) {
  std::string out(in.size(), '\0');
  out.resize(HostTelnetFilter(pState, (const uint8_t *)in.data(), in.size(), (uint8_t *)out.data()));
  return out;
}

TEST(HostTelnetFilter, CommandsGoAndDataStaysWhereverTheInputIsSplit) {
  const struct {
    const char *what;
    std::string in, out;
  } cases[] = {
      {"plain keys", "abc", "abc"},
      {"negotiation",
       "\xFF\xFD\x01"
       "a\xFF\xFB\x03"
       "b",
       "ab"},
      {"escaped 255", std::string("x\xFF\xFFy"), std::string("x\xFFy")},
      {"subnegotiation", std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12), "z"},
      {"CR LF and CR NUL", std::string("a\r\nb\r\0c\r", 8), "a\rb\rc\r"},
      {"other command", "\xFF\xF1q", "q"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    tHostTelnetIn whole = {0};
    EXPECT_EQ(Filter(&whole, c.in), c.out);
    for (size_t nSplit = 1; nSplit < c.in.size(); ++nSplit) {
      tHostTelnetIn split = {0};
      std::string out = Filter(&split, c.in.substr(0, nSplit));
      out += Filter(&split, c.in.substr(nSplit));
      EXPECT_EQ(out, c.out) << "split at " << nSplit;
    }
  }
}

TEST(HostTelnetEscape, EachByte255IsDoubled) {
  std::string in("A\xFF\xFF"
                 "B\r\n",
                 6);
  std::string out(2 * in.size(), '\0');
  out.resize(HostTelnetEscape((const uint8_t *)in.data(), in.size(), (uint8_t *)out.data()));
  EXPECT_EQ(out, std::string("A\xFF\xFF\xFF\xFF"
                             "B\r\n",
                             8));
}

} // namespace
