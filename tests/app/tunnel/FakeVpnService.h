#pragma once
// A VPN service in memory for the controller's tests in virtual time: the test sets statuses and
// scripts the provider's replies; every call is recorded.

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/Clock.h"
#include "platform/vpn/VpnService.h"

namespace wren::test {

class FakeVpnService final : public VpnService {
 public:
  explicit FakeVpnService(Clock& clock) : clock_(clock) {}

  // --- what the test scripts
  std::vector<VpnConfiguration> configurations;
  int status = 0;  ///< of the one provider; 0 without a configuration
  std::optional<Clock::WallTime> connectedDate;
  /// The tunnel's device named in status readings while it is up or on its way; none: not named.
  std::optional<std::string> device;
  std::optional<VpnError> lastError;
  Clock::Duration lastErrorDelay{};  ///< how long fetching the last error takes
  std::optional<VpnError> saveError;
  std::optional<VpnError> startError;
  std::optional<VpnError> loadError;
  /// Status a start leads to at once (connecting), and a stop (disconnected); nothing leaves it.
  std::optional<int> statusAfterStart = 2;
  std::optional<int> statusAfterStop = 1;
  /// The provider's reply to each command word; words in `hanging` are never answered.
  std::map<std::string, std::string> replies;
  std::set<std::string> hanging;
  /// Replies to "walking" taken one by one before `replies["walking"]`.
  std::vector<std::string> walkingQueue;
  /// How long the provider takes to answer each command word; an answer later than the message's
  /// deadline is no answer, as the service client gives it.
  std::map<std::string, Clock::Duration> replyDelay;
  /// While set, every status read fails (the way to the service is gone).
  std::optional<VpnError> infoError;

  // --- what the controller did
  std::vector<std::string> calls;  ///< "save", "start", "stop", "remove", "message <word>"
  std::vector<VpnConfiguration> saved;
  std::vector<VpnStartOptions> starts;
  std::vector<std::string> messages;

  void setStatus(int s) {
    status = s;
    if (s == 3 && !connectedDate) connectedDate = clock_.wallNow();
    if (s != 3 && s != 4) connectedDate.reset();
    if (listener_) listener_(provider());
  }
  /// The way to the service drops: status reads fail and the listener hears the empty identifier.
  void dropService() {
    infoError = VpnError(VpnError::clientDomain, 101, "The VPN service connection was lost.");
    if (listener_) listener_("");
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
  std::string provider() const { return configurations.empty() ? "" : configurations.front().providerIdentifier; }

  boost::asio::awaitable<std::vector<VpnConfiguration>> loadConfigurations() override {
    if (loadError) throw *loadError;
    co_return configurations;
  }
  boost::asio::awaitable<void> saveConfiguration(VpnConfiguration c) override {
    calls.push_back("save");
    saved.push_back(c);
    if (saveError) throw *saveError;
    bool known = !configurations.empty();
    configurations = {c};
    if (!known && status == 0) status = 1;
    co_return;
  }
  boost::asio::awaitable<void> removeConfiguration(std::string) override {
    calls.push_back("remove");
    configurations.clear();
    status = 0;
    co_return;
  }
  boost::asio::awaitable<VpnConnectionInfo> connectionInfo(std::string) override {
    if (infoError) throw *infoError;
    VpnConnectionInfo info;
    info.status = configurations.empty() ? 0 : status;
    if (info.status == 3 || info.status == 4) info.connectedDate = connectedDate;
    if (info.status >= 2 && info.status <= 5) info.interface = device;
    co_return info;
  }
  boost::asio::awaitable<void> start(std::string, VpnStartOptions options) override {
    calls.push_back("start");
    starts.push_back(options);
    if (startError) throw *startError;
    if (statusAfterStart) setStatus(*statusAfterStart);
    co_return;
  }
  boost::asio::awaitable<void> stop(std::string) override {
    calls.push_back("stop");
    if (statusAfterStop && status != 0 && status != 1) setStatus(*statusAfterStop);
    co_return;
  }
  boost::asio::awaitable<std::optional<VpnError>> lastDisconnectError(std::string) override {
    calls.push_back("lastError");
    if (lastErrorDelay > Clock::Duration::zero()) co_await clock_.sleep(lastErrorDelay);
    co_return lastError;
  }
  boost::asio::awaitable<std::optional<std::string>> sendProviderMessage(std::string, std::string message,
                                                                          Clock::Duration deadline) override {
    std::string word = message.substr(0, message.find('\n'));
    calls.push_back("message " + word);
    messages.push_back(message);
    if (configurations.empty() || status == 0 || status == 1) co_return std::nullopt;
    if (hanging.count(word)) {
      co_await clock_.sleep(deadline);
      co_return std::nullopt;
    }
    if (auto delay = replyDelay.find(word); delay != replyDelay.end()) {
      if (delay->second > deadline) {
        co_await clock_.sleep(deadline);
        co_return std::nullopt;
      }
      co_await clock_.sleep(delay->second);
    }
    if (word == "walking" && !walkingQueue.empty()) {
      auto r = walkingQueue.front();
      walkingQueue.erase(walkingQueue.begin());
      co_return r;
    }
    auto it = replies.find(word);
    if (it == replies.end()) co_return std::nullopt;
    co_return it->second;
  }
  void setStatusListener(StatusListener listener) override { listener_ = std::move(listener); }

 private:
  Clock& clock_;
  StatusListener listener_;
};

}  // namespace wren::test
