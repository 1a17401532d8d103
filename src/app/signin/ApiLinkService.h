#pragma once
// The link operations of the sign-in over the app's API client.

#include "app/signin/SignInHost.h"

namespace wren {

class ApiClient;

class ApiLinkService final : public LinkService {
 public:
  /// `client` outlives this object and every call made through it.
  explicit ApiLinkService(ApiClient& client) : client_(client) {}
  boost::asio::awaitable<LinkStarted> linkStart(std::string label) override;
  boost::asio::awaitable<std::string> linkPoll(std::string deviceCode) override;
  boost::asio::awaitable<Account> linkRedeem(std::string deviceCode) override;
  boost::asio::awaitable<void> linkCancel(std::string deviceCode) override;
  /// Ends the stored session here at once and at the service (no device key to forget: a redeemed
  /// link registered none).
  boost::asio::awaitable<void> discardSession() override;

 private:
  ApiClient& client_;
};

}  // namespace wren
