#pragma once
// What the tunnel tests share: profiles built in code, a tunnel key made fresh for each run, and
// printers that keep that key out of every failure message.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/tunnel/TunnelPlan.h"
#include "platform/bytes/Bytes.h"
#include "platform/crypto/X25519PrivateKey.h"

namespace wren {

// gtest prints values of failed expectations; a plan's own printer leaves its key out.
inline void PrintTo(const TunnelPlan::Hop& hop, std::ostream* os) {
  *os << hop.description();
}
inline void PrintTo(const TunnelPlan& plan, std::ostream* os) {
  *os << "plan{network=" << plan.network << " mtu=" << plan.mtu << " keepalive=" << plan.keepalive
      << " hops=[";
  for (const auto& h : plan.hops) *os << h.description() << ";";
  *os << "] fetchedAt=" << plan.fetchedAt.seconds << " key=(" << plan.privateKey.size() << " characters)}";
}

namespace test {

/// A tunnel private key as the key store keeps it (base64 of 32 bytes), new for every call.
inline std::string freshTunnelKey() {
  return base64::encode(X25519PrivateKey::generate().rawRepresentation());
}

/// `text` with every occurrence of `secret` replaced by "(private key)".
inline std::string redacted(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "(private key)");
  return text;
}

/// A profile for server "de-fra-1" at `host` with the given ports and relay texts.
inline DeviceProfile profileFor(std::string host, std::vector<std::int64_t> ports,
                                std::vector<std::string> relays = {}) {
  DeviceProfile p;
  p.deviceId = 41;
  p.address = "10.66.0.2/32";
  p.mtu = 1420;
  p.server.id = "de-fra-1";
  p.server.publicKey = "c2VydmVyLXB1YmxpYy1rZXk=";
  p.server.host = std::move(host);
  p.server.ports = std::move(ports);
  p.server.relays = std::move(relays);
  return p;
}

}  // namespace test
}  // namespace wren
