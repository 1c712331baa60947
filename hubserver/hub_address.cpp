// Client addresses as the per-address limits count them.
#include "hub_address.h"

#include <boost/asio/ip/address.hpp>

// Parses the address first, so different spellings of one IPv6 address give the same key.
std::string hub_address_key(const std::string &address) {
  boost::system::error_code ec;
  boost::asio::ip::address parsed = boost::asio::ip::make_address(address, ec);
  if (ec || parsed.is_v4()) return address;
  boost::asio::ip::address_v6 v6 = parsed.to_v6();
  // Tested before the masking below, which would turn each mapped IPv4 address into the same
  // "::/64".
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
  for (size_t i = 8; i < bytes.size(); i++) bytes[i] = 0;
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}
