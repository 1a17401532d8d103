// When the base-port probe runs: not again within a minute of the last one, counted to the exact
// boundary in virtual time. The probe itself goes to a loopback port where nothing listens, so it
// fails at once and names no port.

#include "support/LocalPeers.h"
#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientProbeTest {
namespace {

using namespace std::chrono_literals;
using test::ApiClientRig;

// Runs one probe decision to its end: the refused connection is real, so the context runs in real
// time until the probe is over.
void probe(ApiClientRig& rig) {
  auto out = rig.spawn(rig.client->probeBasesIfNeeded());
  for (int i = 0; i < 1000 && !out->done; ++i) {
    rig.settle();
    if (!out->done) rig.ctx.run_one_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(out->done) << "the probe never ended";
  EXPECT_FALSE(out->error);
}

TEST(ApiClientProbe, NotAgainUntilMoreThanAMinuteAfterTheLastOne) {
  auto config = ApiClientRig::testConfig();
  config.baseURL = "https://127.0.0.1:" + std::to_string(test::closedPort());
  config.fallbackPorts = {};
  ApiClientRig rig(config);
  auto& last = rig.client->notes().lastProbe;

  probe(rig);
  const auto first = rig.clock.wallNow();
  EXPECT_EQ(last, first);
  EXPECT_FALSE(rig.item(Keychain::Key::apiPort)) << "no port answered";

  rig.advance(60s);
  probe(rig);
  EXPECT_EQ(last, first) << "exactly a minute later: not yet";

  rig.advance(1ms);
  probe(rig);
  EXPECT_EQ(last, rig.clock.wallNow()) << "past the minute: probed again";
}

}  // namespace
}  // namespace apiClientProbeTest
}  // namespace wren
