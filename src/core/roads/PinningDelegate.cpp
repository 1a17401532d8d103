/*
 * Answers a session's server-trust challenges in two stages, system validation and then pins, and
 * records the host whenever either stage refuses.
 */
#include "core/roads/PinningDelegate.h"

#include "platform/async/Clock.h"
#include "platform/tls/ServerTrust.h"

namespace wren {

PinningDelegate::PinningDelegate(PinSet pinSet, const Clock& clock, PinRefusals& refusals)
    : pinSet_(std::move(pinSet)), clock_(clock), refusals_(refusals) {}

http::Disposition PinningDelegate::didReceive(const http::AuthChallenge& challenge) {
  using D = http::Disposition;
  if (challenge.method != http::AuthChallenge::Method::serverTrust || !challenge.trust) return D::performDefaultHandling;
  // One clock reading serves both the expiry test and the refusal stamp.
  auto at = clock_.wallNow();
  auto chain = challenge.trust->evaluate(challenge.host);
  if (!chain) {
    refusals_.noteRefused(challenge.host, at);
    return D::cancelAuthenticationChallenge;
  }
  // Outside the pinned domain, or once the pins have expired, system validation alone decides.
  if (!pinSet_.applies(challenge.host, at)) return D::useCredential;
  if (pinSet_.matches(*chain)) return D::useCredential;
  refusals_.noteRefused(challenge.host, at);
  return D::cancelAuthenticationChallenge;
}

}  // namespace wren
