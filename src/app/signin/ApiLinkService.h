#pragma once
// The link operations of the sign-in over the app's API client.

#include <optional>
#include <set>
#include <string>

#include "app/signin/SignInHost.h"
#include "core/records/SessionResponse.h"

namespace wren {

class ApiClient;

/// Main executor: every member runs there; the client's calls go to its strand.
class ApiLinkService final : public LinkService {
 public:
  /// `client` outlives this object and every call made through it.
  explicit ApiLinkService(ApiClient& client) : client_(client) {}
  boost::asio::awaitable<LinkStarted> linkStart(std::string label) override;
  boost::asio::awaitable<std::string> linkPoll(std::string deviceCode) override;
  /// Stores the session unless its code was cancelled meanwhile (then it is only held, for
  /// `discardSession`).
  boost::asio::awaitable<Account> linkRedeem(std::string deviceCode) override;
  /// Also marks the code: a redemption of it still on the wire stores nothing.
  boost::asio::awaitable<void> linkCancel(std::string deviceCode) override;
  /// Ends the last redeemed session with its own tokens: at the service, and here only while it is
  /// the stored one (a newer session stays). No device key to forget: a redeemed link registered none.
  boost::asio::awaitable<void> discardSession() override;

 private:
  ApiClient& client_;
  std::set<std::string> cancelled_;
  std::optional<SessionResponse> lastRedeemed_;
};

}  // namespace wren
