#pragma once
// Host names answered without DNS, as curl's --resolve does: a connection to such a name goes to the
// given address, while the name itself still serves for TLS server names, certificate checks, pins
// and Host headers. The local deployment maps its ".test" hosts to loopback addresses this way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

class ResolveTable {
 public:
  struct Entry {
    std::string host;                  ///< lower case, no trailing dot
    std::optional<std::uint16_t> port; ///< none: every port
    std::string address;               ///< an IPv4 or IPv6 address, without brackets
  };

  ResolveTable() = default;
  ResolveTable(std::initializer_list<std::string_view> specs);

  /// Adds "host:port:address" (port a number or "*"; an IPv6 address may be bracketed). Returns false,
  /// adding nothing, when the text has another form, the port is out of range or the address is not
  /// an IP address.
  bool add(std::string_view spec);
  void add(Entry entry);

  /// The address for host and port: an entry with that port wins over one for every port; host names
  /// compare without regard to ASCII case and a trailing dot.
  std::optional<std::string> lookup(std::string_view host, std::uint16_t port) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace wren
