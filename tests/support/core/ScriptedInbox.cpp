/*
 * Records what is posted and accepts it, and answers each fetch after a one-second sleep on the
 * clock.
 */
#include "support/core/ScriptedInbox.h"

namespace wren::test {

boost::asio::awaitable<bool> ScriptedInbox::post(std::string host, std::shared_ptr<const NostrInbox::Pending> pending) {
  posts.push_back(std::move(host));
  events.push_back(pending->eventJSON);
  co_return true;
}

boost::asio::awaitable<std::optional<NostrInbox::Answer>> ScriptedInbox::fetch(
    std::string, std::shared_ptr<const NostrInbox::Pending>) {
  co_await clock->sleep(std::chrono::seconds(1));
  // Read after the sleep, so a test can still set it during the wait; it is copied, so later
  // fetches get it too.
  co_return answer;
}

}  // namespace wren::test
