#pragma once
// One API request carried through public Nostr relays: sealed once (proof of work on threads of its
// own), posted to every relay at once, and fetched from the relays that accept it (and, on later
// ticks, from the others) until an answer opens or the wait runs out.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/nostr/NostrInbox.h"
#include "platform/async/Clock.h"

namespace wren {

struct NostrExchange {
  /// The two conversations the exchange holds with a relay. The WebSocket form speaks the relay
  /// protocol; tests script relays. Each call runs on the caller's executor and ends when cancelled.
  class Relays {
   public:
    virtual ~Relays() = default;
    /// Whether `host` accepted the event (an "OK" with true).
    virtual boost::asio::awaitable<bool> post(std::string host, std::shared_ptr<const NostrInbox::Pending> pending) = 0;
    /// The first answer on `host` that opens for `pending`, or nothing.
    virtual boost::asio::awaitable<std::optional<NostrInbox::Answer>> fetch(
        std::string host, std::shared_ptr<const NostrInbox::Pending> pending) = 0;
  };

  /// The relay that delivered the last answer. One per process, held by the API client and shared
  /// by all its exchanges; any thread.
  class BestRelay {
   public:
    std::optional<std::string> host() const;
    void remember(std::string host);

   private:
    mutable std::mutex lock_;
    std::optional<std::string> host_;
  };

  /// The wait the API client passes.
  static constexpr std::chrono::seconds waitSeconds{75};

  struct Options {
    /// Limit of each post and each fetch.
    Clock::Duration perRelay = std::chrono::seconds(8);
    /// Between two ticks, each of which may start one more fetch.
    Clock::Duration tick = std::chrono::milliseconds(2500);
    /// Difficulty, workers and the server keys of the seal.
    NostrInbox::SealOptions seal;
  };
  static constexpr std::size_t maxFetches = 6;
  static constexpr int maxRestarts = 3;

  /// Carries `request` to the service and returns its reply. `groupKey` keys the day's inbox tag
  /// (none: the public seed); `relays` are hosts in order of preference. Runs on the caller's
  /// executor; the seal runs on threads of its own, joined before this returns, and stops when the
  /// caller is cancelled. Every post and fetch is cancelled and has ended before this returns.
  /// Throws NostrInbox::Failure: notAllowed (not an inbox request), noAnswer (no relays, the wait
  /// ran out, or the caller was cancelled), or a failure of the seal.
  static boost::asio::awaitable<NostrInbox::Answer> exchange(Clock& clock, Relays& relays, BestRelay& best,
                                                             NostrInbox::Request request,
                                                             std::optional<Bytes> groupKey,
                                                             std::vector<std::string> hosts, Clock::Duration wait,
                                                             Options options, const Deployment& deployment);
  static boost::asio::awaitable<NostrInbox::Answer> exchange(Clock& clock, Relays& relays, BestRelay& best,
                                                             NostrInbox::Request request,
                                                             std::optional<Bytes> groupKey,
                                                             std::vector<std::string> hosts, Clock::Duration wait,
                                                             Options options);
};

}  // namespace wren
