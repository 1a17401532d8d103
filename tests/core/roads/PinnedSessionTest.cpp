// A URL session with the pinning delegate against nginx on loopback: a pinned chain passes, an
// unpinned one fails as cancelled and leaves its refusal for the caller to find.
#include "core/roads/PinSet.h"
#include "core/roads/PinningDelegate.h"
#include "platform/async/SystemClock.h"
#include "platform/http/UrlSession.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/UrlFetch.h"

#include <gtest/gtest.h>

#include <variant>

namespace wren {
namespace pinnedSessionTest {
namespace {

using namespace std::chrono_literals;

// Has no fallback for a key that cannot be pinned, so it is only for kinds such as the P-256 and
// P-384 used here.
std::string pinOf(const std::string& pem) { return *PinSet::pinOf(tls::Certificate::fromPem(pem).at(0)); }

test::FetchOutcome fetch(http::UrlSession& session, const std::string& url) {
  return test::fetch(session, {"GET", url, {}, {}});
}

TEST(PinnedSession, RefusalFailsAsCancelledAndIsRemembered) {
  const auto& chain = test::testChain(test::KeyKind::p256);
  const auto& stranger = test::testChain(test::KeyKind::p384);
  test::NginxHost host(chain);
  host.put("plain/ok.json", "{}");
  SystemClock clock;
  PinRefusals refusals;
  // Builds sessions that differ only in their pin. They share `refusals`, so what one session's
  // delegate records is visible to the whole test.
  auto session = [&](std::string pin) {
    http::SessionConfig c;
    c.trust = tls::TrustStore::make({chain.rootPem});
    // Only the address is replaced: the URL keeps the real name, which is the name the pins cover.
    c.resolve = {{"api.wren.test", host.address()}};
    c.requestTimeout = 5s;
    c.delegate = std::make_shared<PinningDelegate>(PinSet{"wren.test", {pin}, std::chrono::system_clock::now() + 1h},
                                                   clock, refusals);
    return http::UrlSession(c);
  };

  auto pinned = session(pinOf(chain.intermediatePem));
  auto ok = fetch(pinned, "https://api.wren.test/plain/ok.json");
  ASSERT_TRUE(std::holds_alternative<http::Response>(ok));
  EXPECT_EQ(std::get<http::Response>(ok).status, 200);
  // Has to be checked before the second session runs, because that one writes its refusal to the
  // same memory.
  EXPECT_FALSE(refusals.refusedRecently(std::string("api.wren.test"), clock.wallNow()));

  // The server and its anchor stay the same and only the pin is foreign, so system trust holds and
  // pinning alone refuses.
  auto unpinned = session(pinOf(stranger.intermediatePem));
  auto refused = fetch(unpinned, "https://api.wren.test/plain/ok.json");
  ASSERT_TRUE(std::holds_alternative<http::UrlError>(refused));
  // The code by itself does not tell a pin refusal from a caller's cancellation; the refusal
  // memory checked next is what tells them apart.
  EXPECT_EQ(std::get<http::UrlError>(refused).code(), http::UrlError::Code::cancelled);
  EXPECT_TRUE(refusals.refusedRecently(std::string("api.wren.test"), clock.wallNow()));
}

}  // namespace
}  // namespace pinnedSessionTest
}  // namespace wren
