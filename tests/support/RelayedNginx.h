#pragma once
// The relay road's peers: nginx as the API host and a socat relay in front of it, shared by a test
// suite or a benchmark.
#include "support/LocalPeers.h"

#include <map>
#include <string>

namespace wren::test {

struct TestChain;

/// nginx serving `files` with `chain` (see NginxHost) and a socat relay on port 2095 of another
/// loopback address forwarding to it.
class RelayedNginx {
 public:
  RelayedNginx(const TestChain& chain, const std::map<std::string, std::string>& files);
  NginxHost& host() { return host_; }
  SocatRelay& relay() { return relay_; }

 private:
  NginxHost host_;
  SocatRelay relay_;
};

}  // namespace wren::test
