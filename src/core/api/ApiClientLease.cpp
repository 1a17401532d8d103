// Lease renewal: the lease record re-stamped and fresh wake tickets written into the cached plans.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"
#include "core/api/LeaseReply.h"
#include "core/keys/ConnectKeys.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/BlockingPool.h"

namespace wren {

// Posts the public key with the session's token, then, on the blocking pool, stamps the keychain's
// record and rewrites the connect keys in the cached plan of each ticket's server. A failed send
// throws before anything is written, and the time is read only after the reply, so the stamp never
// predates a successful renewal. A reply without tickets still stamps.
boost::asio::awaitable<void> ApiClient::renewLease(std::string publicKey) {
  auto body = apiops::encodeBody({{"public_key", std::move(publicKey)}});
  auto request = send<LeaseReply>("POST", "/v1/devices/lease", std::move(body), true);
  LeaseReply reply = co_await std::move(request);
  auto now = env_.clock.wallNow();
  auto storing = offload(env_.blocking, [keychain = keychain_.keychain(), tickets = reply.tickets.value_or(
                                                                             std::vector<LeaseReply::Ticket>{}),
                                         now]() mutable {
    ConnectKeys::rememberBeat(keychain, now);
    for (const auto& t : tickets) {
      SharedStore::changeCachedPlan(
          t.serverId,
          [&](TunnelPlan& plan) {
            // Built afresh: only the two durations carry over from the old keys, and a plan
            // without keys leaves both at their defaults.
            ConnectKeys::Terms terms;
            if (plan.profile.connectKeys) {
              terms.leaseSeconds = plan.profile.connectKeys->leaseSeconds;
              terms.renewSeconds = plan.profile.connectKeys->renewSeconds;
            }
            terms.ticket = t.ticket;
            terms.wakePub = t.wakePub;
            plan.profile.connectKeys = std::move(terms);
          },
          keychain);
    }
  });
  co_await std::move(storing);
}

}  // namespace wren
