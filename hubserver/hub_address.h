// Which clients the per-address limits count together.
#pragma once

#include <string>

// The name a client address is counted under: an IPv4 address as it is (also when it reaches an
// IPv6 socket mapped, as ::ffff:a.b.c.d), an IPv6 address by its /64 network ("2001:db8:1:2::/64"),
// since one subscriber is handed a whole /64 and could otherwise open connections and spend
// allowances from as many addresses as it likes. Text that is not an address stays as it is.
std::string hub_address_key(const std::string &address);
