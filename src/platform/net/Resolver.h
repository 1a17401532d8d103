#pragma once
// Name lookups that a deadline can abandon. Each lookup runs on the awaiting coroutine's executor
// through c-ares (no thread blocks in getaddrinfo), so a name server that never answers holds only
// the lookups that asked it, and cancelling the awaiter ends the lookup at once.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wren {
class ResolveTable;
}

namespace wren::net {

/// A lookup that found no address (`notFound`) or could not ask (`failed`: no usable name server,
/// refused, or the resolver's own retries ran out).
class LookupError : public std::runtime_error {
 public:
  enum class Kind { notFound, failed };
  LookupError(Kind kind, std::string text) : std::runtime_error(std::move(text)), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct ResolverConfig {
  /// Name servers as "address" or "address:port" (IPv6 in brackets with a port); empty means the
  /// system's (/etc/resolv.conf).
  std::vector<std::string> servers;
  /// Names answered without asking (the deployment's table when null). Must outlive the resolver.
  const ResolveTable* overrides = nullptr;
  /// c-ares's own per-try time-out and tries; a caller's deadline usually ends a lookup first.
  std::chrono::milliseconds tryTimeout{2000};
  int tries = 2;
};

class Resolver {
 public:
  explicit Resolver(ResolverConfig config = {});
  const ResolverConfig& config() const { return config_; }

  /// The addresses of `host` for `port`: the override table's entry when it has one, an IP
  /// literal as itself, else IPv4 and IPv6 answers from the name servers (IPv4 first). Runs on
  /// the awaiting coroutine's executor; many lookups at once run side by side. Throws
  /// `LookupError`; cancelling the awaiter ends the lookup with
  /// `boost::system::system_error(operation_aborted)`.
  boost::asio::awaitable<std::vector<boost::asio::ip::address>> lookup(std::string host, std::uint16_t port) const;

 private:
  ResolverConfig config_;
};

}  // namespace wren::net
