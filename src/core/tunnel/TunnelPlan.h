#pragma once
// The hop record of a tunnel plan and the reader of relay texts ("host:port", an IPv6 host in
// brackets). The plan itself grows around these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace wren {

struct TunnelPlan {
  /// One way to reach the server: directly to its host on one port, or through a relay.
  struct Hop {
    std::string host;
    std::int64_t port = 0;
    bool isRelay = false;

    /// "host:port", with an IPv6 host put in brackets (unless it already carries them).
    std::string endpoint() const;
    /// "direct " or "relay " followed by the endpoint.
    std::string description() const;

    friend bool operator==(const Hop&, const Hop&) = default;
    /// The keys "host", "port" and "isRelay", all required; throws json::Error.
    static Hop read(const json::Value& v);
    void write(json::Ordered& out) const;
  };

  /// Reads one relay text: ASCII spaces and tabs trimmed at both ends, split at
  /// the last ":", port 1..65535 (optional sign), brackets around the host removed, host non-empty.
  /// Nothing for anything else; never fails otherwise.
  static std::optional<Hop> parseRelay(std::string_view text);
};

}  // namespace wren
