/*
 * Holds the socket-free parts of the tunnel ping: choosing a resolver from profile text, building
 * the DNS query and recognising its reply. The id that query stores high byte first is the one
 * isAnswer rebuilds, so both must keep the same byte order.
 */
#include "core/probe/TunnelPing.h"

#include <algorithm>

#include "platform/deploy/Deployment.h"

namespace wren::TunnelPing {

std::optional<std::string> resolver(std::string_view profileDNS) {
  std::size_t start = profileDNS.find_first_not_of(", ");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = profileDNS.substr(start);
  // For the text ", ab, cd" start is 2 and this entry is "ab".
  std::string_view first = rest.substr(0, rest.find_first_of(", "));
  auto allowed = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
  };
  if (!std::all_of(first.begin(), first.end(), allowed)) return std::nullopt;
  return std::string(first);
}

Bytes query(std::uint16_t id, std::string_view name) {
  Bytes q = {static_cast<std::uint8_t>(id >> 8),
             static_cast<std::uint8_t>(id & 0xff),
             0x01,
             0x00,
             0,
             1,
             0,
             0,
             0,
             0,
             0,
             0};
  while (!name.empty()) {
    std::size_t dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    if (!label.empty()) {
      // A length byte above 63 would set the top bits that DNS reserves for compression pointers.
      label = label.substr(0, 63);
      q.push_back(static_cast<std::uint8_t>(label.size()));
      q.insert(q.end(), label.begin(), label.end());
    }
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  // The first zero ends the name; type 1 (A) and class 1 (IN) follow as two bytes each.
  q.insert(q.end(), {0, 0, 1, 0, 1});
  return q;
}

bool isAnswer(ByteView datagram, std::uint16_t id) {
  return datagram.size() >= 3 && ((datagram[0] << 8) | datagram[1]) == id && (datagram[2] & 0x80) != 0;
}

std::string queryName() {
  return Deployment::compiled().serviceDomain;
}

}  // namespace wren::TunnelPing
