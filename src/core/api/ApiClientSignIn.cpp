// Sign-in with a platform-account token or an e-mailed code: the session stored, and the fleet and
// first device that may come with it kept for one hand-out each.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"
#include "core/keys/ConnectKeys.h"
#include "core/keys/PqKey.h"
#include "core/keys/RequestProof.h"
#include "platform/async/BlockingPool.h"

namespace wren {

// Turns a platform token or an e-mailed code into a stored session. Each sign-in method builds its
// own members and hands them to signIn, which adds the proof key and the country, sends the
// request without authentication and stores the session before touching anything else. Only then
// are the fleet and first device from the reply put in lastSignInFleet_ and lastSignInDevice_,
// replacing what an earlier sign-in left. A device that cannot be opened does not undo the
// sign-in.
boost::asio::awaitable<std::string> ApiClient::proofPublicKey() {
  // Finding or making the key may wait on the keyring: off the strand.
  auto exporting = offload(env_.blocking, [keychain = keychain_.keychain()]() mutable {
    return RequestProof::publicKey(keychain);
  });
  co_return co_await std::move(exporting);
}

boost::asio::awaitable<JSONValue::Object> ApiClient::firstLocationBody(std::string publicKey,
                                                                       std::optional<std::string> serverId,
                                                                       std::optional<std::string> city,
                                                                       std::optional<std::string> country,
                                                                       std::string label,
                                                                       std::optional<std::string> network) {
  // The registration's own body, with the place in place of a server when none was picked.
  bool toServer = serverId && !serverId->empty();
  auto building = registrationBody(std::move(publicKey), toServer ? std::move(serverId) : std::nullopt,
                                   std::move(label), std::move(network));
  JSONValue::Object body = co_await std::move(building);
  // City and country are used only when no server was picked: server "s1" with a city sends the
  // server alone.
  if (!toServer) {
    if (city) body["city"] = std::move(*city);
    if (country) body["country"] = std::move(*country);
  }
  co_return body;
}

boost::asio::awaitable<Account> ApiClient::signInApple(std::string identityToken, std::optional<std::string> nonce,
                                                       std::optional<std::string> authorizationCode,
                                                       std::optional<JSONValue::Object> firstLocation) {
  JSONValue::Object members{{"id_token", std::move(identityToken)}};
  if (nonce) members["nonce"] = std::move(*nonce);
  // An empty authorization code is left out, whereas a nonce is sent whenever it is present, even
  // if empty.
  if (authorizationCode && !authorizationCode->empty()) members["authorization_code"] = std::move(*authorizationCode);
  auto signingIn = signIn("/v1/sessions/apple", std::move(members), std::move(firstLocation));
  co_return co_await std::move(signingIn);
}

boost::asio::awaitable<Account> ApiClient::signInGoogle(std::string idToken,
                                                        std::optional<JSONValue::Object> firstLocation) {
  JSONValue::Object members{{"id_token", std::move(idToken)}};
  auto signingIn = signIn("/v1/sessions/google", std::move(members), std::move(firstLocation));
  co_return co_await std::move(signingIn);
}

boost::asio::awaitable<void> ApiClient::emailStart(std::string email) {
  auto body = apiops::encodeBody({{"email", std::move(email)}});
  auto request = send<EmptyReply>("POST", "/v1/sessions/email/start", std::move(body), false);
  co_await std::move(request);
}

boost::asio::awaitable<Account> ApiClient::emailVerify(std::string email, std::string code,
                                                       std::optional<JSONValue::Object> firstLocation) {
  JSONValue::Object members{{"email", std::move(email)}, {"code", std::move(code)}};
  auto signingIn = signIn("/v1/sessions/email/verify", std::move(members), std::move(firstLocation));
  co_return co_await std::move(signingIn);
}

boost::asio::awaitable<Account> ApiClient::signIn(std::string path, JSONValue::Object members,
                                                  std::optional<JSONValue::Object> firstLocation) {
  // The key is obtained before anything is sent, so a failure here ends the sign-in with no
  // session created.
  auto proofKey = co_await proofPublicKey();
  members[std::string(RequestProof::bodyMember)] = std::move(proofKey);
  members["bundle"] = true;
  auto country = co_await networkCountry();
  if (country) members["cc"] = *country;
  std::shared_ptr<const PqKey::Pair> pair;
  if (firstLocation) {
    // Works on a copy, so the caller's object stays intact for the public key lookup after the
    // reply.
    JSONValue::Object first = *firstLocation;
    // The pair must live until the reply's device is resolved, since its secret half opens what
    // the request asked for. It stays null when no location was given.
    pair = PqKey::fresh();
    if (pair) first["pq_kem"] = PqKey::request(*pair);
    members["first_location"] = JSONValue(std::move(first));
  }
  auto request = send<SessionResponse>("POST", std::move(path), apiops::encodeBody(members), false);
  SessionResponse reply = co_await std::move(request);
  // A failed store throws here, leaving the fleet and device of the previous sign-in untouched.
  auto storing = store(reply);
  co_await std::move(storing);

  if (reply.fleet) {
    lastSignInFleet_ = reply.fleet->servers;
    rememberApiOrder(reply.fleet->apiOrder);
  } else {
    // Without this, the fleet of an earlier sign-in could be handed out for this one.
    lastSignInFleet_.reset();
  }
  // Cleared ahead of the early returns below, so none of them leaves an older device behind.
  lastSignInDevice_.reset();

  const std::string* devicePublicKey = nullptr;
  if (firstLocation && !firstLocation->empty()) {
    // This points into firstLocation, which must not change until the profile is resolved.
    if (auto it = firstLocation->find("public_key"); it != firstLocation->end()) devicePublicKey = it->second.asString();
  }
  // A device is usable only with a non-empty server id and the public key it was requested for;
  // otherwise just the account is returned.
  if (!reply.device || !reply.deviceServerId || reply.deviceServerId->empty() || !devicePublicKey) {
    co_return reply.account;
  }
  std::optional<DeviceProfile> profile;
  try {
    profile = PqKey::resolve(*reply.device, *devicePublicKey, pair.get());
  } catch (const std::exception&) {
    // The sign-in stands; only the ready device is lost, and the app registers one itself.
    co_return reply.account;
  }
  if (profile->connectKeys) {
    auto now = env_.clock.wallNow();
    // Runs off the strand because it works on the keychain, with the terms and time copied into
    // the job.
    auto remembering = offload(env_.blocking, [keychain = keychain_.keychain(), terms = profile->connectKeys,
                                               now]() mutable {
      ConnectKeys::rememberRegistration(terms, keychain, now);
    });
    co_await std::move(remembering);
  }
  // Set last, so the device becomes available only after its connect terms have been remembered.
  lastSignInDevice_ = SignInDevice{*reply.deviceServerId, std::move(*profile)};
  co_return reply.account;
}

}  // namespace wren
