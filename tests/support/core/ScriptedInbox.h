#pragma once
// Nostr relays for the API client's sealed inbox, scripted in virtual time: every event is taken, and
// a fetch hands out `answer` (or nothing) a second after it begins.

#include "core/nostr/NostrExchange.h"
#include "core/nostr/NostrInbox.h"
#include "platform/async/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wren::test {

struct ScriptedInbox final : NostrExchange::Relays {
  boost::asio::awaitable<bool> post(std::string host, std::shared_ptr<const NostrInbox::Pending> pending) override;
  boost::asio::awaitable<std::optional<NostrInbox::Answer>> fetch(
      std::string host, std::shared_ptr<const NostrInbox::Pending> pending) override;

  /// Must be set before the first fetch.
  Clock* clock = nullptr;
  std::optional<NostrInbox::Answer> answer;
  /// Hosts posted to, and the events posted, in order.
  std::vector<std::string> posts;
  std::vector<std::string> events;
};

}  // namespace wren::test
