/*
 * Keeps a list of host, port and address entries and searches it in order. Both add() forms and
 * lookup() pass host names through normalHost, so a plain string comparison is enough.
 */
#include "platform/deploy/ResolveTable.h"

#include <arpa/inet.h>
#include <charconv>
#include <stdexcept>

namespace wren {

namespace {

// Drops one trailing dot at most: "API.Test." becomes "api.test".
std::string normalHost(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string out(host);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isIpAddress(const std::string& text) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, text.c_str(), buf) == 1 || ::inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

ResolveTable::ResolveTable(std::initializer_list<std::string_view> specs) {
  for (auto spec : specs) {
    if (!add(spec)) throw std::invalid_argument("bad resolve entry: " + std::string(spec));
  }
}

bool ResolveTable::add(std::string_view spec) {
  auto first = spec.find(':');
  if (first == std::string_view::npos || first == 0) return false;
  // Only the first two colons split the text, so an IPv6 address keeps its own: "a.test:443:[::1]"
  // gives "a.test", "443" and "::1".
  auto second = spec.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view host = spec.substr(0, first);
  std::string_view portText = spec.substr(first + 1, second - first - 1);
  std::string_view address = spec.substr(second + 1);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  Entry e{normalHost(host), std::nullopt, std::string(address)};
  if (e.host.empty() || !isIpAddress(e.address)) return false;
  if (portText != "*") {
    unsigned value = 0;
    auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The parse must reach the end, which refuses "80x"; unsigned is wide enough to see 70000 as
    // out of range rather than wrapped.
    if (ec != std::errc{} || p != portText.data() + portText.size() || value == 0 || value > 65535) return false;
    e.port = static_cast<std::uint16_t>(value);
  }
  entries_.push_back(std::move(e));
  return true;
}

// Normalizes the host only; port and address are stored as given.
void ResolveTable::add(Entry entry) {
  entry.host = normalHost(entry.host);
  entries_.push_back(std::move(entry));
}

std::optional<std::string> ResolveTable::lookup(std::string_view host, std::uint16_t port) const {
  std::string h = normalHost(host);
  const Entry* anyPort = nullptr;
  for (const auto& e : entries_) {
    if (e.host != h) continue;
    // An empty port never equals a number, so entries for every port fall through to the next
    // test, where the first one is remembered while the search for an exact port goes on.
    if (e.port == port) return e.address;
    if (!e.port && !anyPort) anyPort = &e;
  }
  if (anyPort) return anyPort->address;
  return std::nullopt;
}

}  // namespace wren
