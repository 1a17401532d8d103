// The device-code sign-in from the browser, this device's side: start a link, poll it, redeem it for
// a session, or cancel it. The paths carry the request proof though they carry no token.

#include "core/api/ApiClientSend_p.h"

#include <mutex>

#include "core/api/ApiOperations_p.h"
#include "platform/async/BlockingPool.h"
#include "core/keys/RequestProof.h"
#include "platform/json/KeyTable.h"

namespace wren {

namespace {

// The poll's answer: {"status": text}, required.
struct PollReply {
  std::string status;
  static PollReply read(const json::Value& v);
};

const auto pollKeys = json::table(json::required("status", &PollReply::status));
PollReply PollReply::read(const json::Value& v) { return pollKeys.read(v); }

Bytes deviceCodeBody(std::string deviceCode) { return apiops::encodeBody({{"device_code", std::move(deviceCode)}}); }

}  // namespace

boost::asio::awaitable<LinkStarted> ApiClient::linkStart(std::string label) {
  auto proofKey = co_await proofPublicKey();
  auto body = apiops::encodeBody({{"label", std::move(label)}, {std::string(RequestProof::bodyMember), proofKey}});
  auto request = send<LinkStarted>("POST", "/v1/sessions/tv/start", std::move(body), false);
  co_return co_await std::move(request);
}

boost::asio::awaitable<std::string> ApiClient::linkPoll(std::string deviceCode) {
  auto request = send<PollReply>("POST", "/v1/sessions/tv/poll", deviceCodeBody(std::move(deviceCode)), false);
  PollReply reply = co_await std::move(request);
  co_return std::move(reply.status);
}

boost::asio::awaitable<Account> ApiClient::linkRedeem(std::string deviceCode) {
  auto request =
      send<SessionResponse>("POST", "/v1/sessions/tv/redeem", deviceCodeBody(std::move(deviceCode)), false);
  SessionResponse reply = co_await std::move(request);
  // The redeem brings only the session: a fleet or device in the reply is not handed out here.
  auto storing = store(reply);
  co_await std::move(storing);
  co_return reply.account;
}

boost::asio::awaitable<SessionResponse> ApiClient::linkRedeemUnstored(std::string deviceCode) {
  auto request =
      send<SessionResponse>("POST", "/v1/sessions/tv/redeem", deviceCodeBody(std::move(deviceCode)), false);
  co_return co_await std::move(request);
}

boost::asio::awaitable<void> ApiClient::discardRedeemed(std::string accessToken, std::string refreshToken) {
  // Under the session's lock: a store or a refresh of another session never interleaves.
  auto clearing = offload(env_.blocking, [k = keychain_.keychain(), lock = sessionWrites_, access = accessToken,
                                          keep = config_.isExtension]() mutable {
    std::lock_guard guard(*lock);
    if (keep || k.string(Keychain::Key::accessToken) != access) return;
    for (auto item : {Keychain::Key::accessToken, Keychain::Key::refreshToken, Keychain::Key::account}) k.remove(item);
  });
  co_await std::move(clearing);
  auto ending = signOutWith(std::move(accessToken), std::move(refreshToken), std::nullopt);
  co_await std::move(ending);
}

boost::asio::awaitable<void> ApiClient::linkCancel(std::string deviceCode) {
  try {
    auto request = send<std::optional<EmptyReply>>("POST", "/v1/sessions/tv/cancel",
                                                   deviceCodeBody(std::move(deviceCode)), false);
    co_await std::move(request);
  } catch (const std::exception&) {
    // The link expires on its own at the service; a cancel that did not arrive costs nothing.
  }
}

}  // namespace wren
