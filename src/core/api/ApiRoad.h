#pragma once
// One way to the API as the client plans, races and remembers it: the API host's own base URL, a
// relay in front of it, or a cloud edge. Roads compare by their key; a road taken from a signed
// endpoint list carries `backup`.

#include <cstdint>
#include <string>

namespace wren {

struct ApiRoad {
  enum class Kind { base, relay, edge };

  Kind kind = Kind::base;
  /// base: the full request URL (scheme, host, optional port, path and query).
  std::string url;
  /// relay and edge: the host; base: empty (the URL carries it).
  std::string host;
  /// relay: the TCP port; others: 0.
  std::int64_t port = 0;
  /// Taken from a signed endpoint list.
  bool backup = false;

  static ApiRoad base(std::string url, bool backup = false);
  static ApiRoad relay(std::string host, std::int64_t port, bool backup = false);
  static ApiRoad edge(std::string host, bool backup = false);

  /// "base:" host ":" port (443 when the URL names none), "relay:" host ":" port, or "edge:" host.
  /// A base URL that cannot be parsed keys as "base:" followed by the URL text.
  std::string key() const;

  friend bool operator==(const ApiRoad&, const ApiRoad&) = default;
};

}  // namespace wren
