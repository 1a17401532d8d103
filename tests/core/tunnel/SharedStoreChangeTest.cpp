// Changing one cached plan in place: the stamp check, the read and the write under one hold of the
// store's lock, so another writer's entry is never lost between them.

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "core/tunnel/PlanFixtures.h"
#include "core/tunnel/SharedStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace wren {
namespace sharedStoreChangeTest {
namespace {

struct Store {
  test::TempDir dir;
  Keychain keychain{"wren-test", std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
};

TunnelPlan plan(const std::string& host) { return TunnelPlan(test::profileFor(host, {443}), "k", "wifi", ReferenceDate{1}); }

TEST(SharedStoreChange, AWriterWaitsForTheChangeAndBothSurvive) {
  Store s;
  SharedStore::cache(plan("a.test"), "a-1", s.keychain, "7");
  std::atomic<bool> writerDone{false};
  std::thread writer;
  bool changed = SharedStore::changeCachedPlan(
      "a-1",
      [&](TunnelPlan& p) {
        // Another writer of the same cache starts while the change holds the lock: it must wait.
        writer = std::thread([&] {
          Keychain other = s.keychain;
          SharedStore::cache(plan("b.test"), "b-2", other, "7");
          writerDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(writerDone.load());
        p.network = "cell";
      },
      s.keychain, "7");
  writer.join();
  EXPECT_TRUE(changed);
  auto a = SharedStore::cachedPlan("a-1", s.keychain, "7");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->network, "cell");
  EXPECT_TRUE(SharedStore::cachedPlan("b-2", s.keychain, "7"));
}

TEST(SharedStoreChange, NothingToChangeOrAnotherBuild) {
  struct Case {
    const char* name;
    std::string server;
    std::string build;
    bool changed;
    bool cacheLeft;
  };
  const Case cases[] = {
      {"other server", "z-9", "7", false, true},
      {"other build", "a-1", "8", false, false},
      {"the server", "a-1", "7", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    SharedStore::cache(plan("a.test"), "a-1", s.keychain, "7");
    bool called = false;
    EXPECT_EQ(SharedStore::changeCachedPlan(c.server, [&](TunnelPlan&) { called = true; }, s.keychain, c.build),
              c.changed);
    EXPECT_EQ(called, c.changed);
    EXPECT_EQ(s.keychain.data(Keychain::Key::planCache).has_value(), c.cacheLeft);
  }
  Store empty;
  EXPECT_FALSE(SharedStore::changeCachedPlan("a-1", [](TunnelPlan&) {}, empty.keychain, ""));
  EXPECT_FALSE(empty.keychain.data(Keychain::Key::planCache));
}

}  // namespace
}  // namespace sharedStoreChangeTest
}  // namespace wren
