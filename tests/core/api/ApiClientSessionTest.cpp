// The signed-in session lives only in three keychain items; storing a sign-in is all or nothing.

#include "core/store/FileSecretStore.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

#include <set>

namespace wren {
namespace apiClientSessionTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;

SessionResponse signIn(std::string access, std::string refresh, std::string number) {
  SessionResponse s;
  s.accessToken = std::move(access);
  s.refreshToken = std::move(refresh);
  s.account.accountNumber = std::move(number);
  s.account.email = "a@b.test";
  s.account.deviceLimit = 5;
  return s;
}

// A file-backed store whose writes of the named items fail, as a keyring that refuses does.
class RefusingStore final : public SecretStore {
 public:
  explicit RefusingStore(std::shared_ptr<FileSecretStore> inner) : inner_(std::move(inner)) {}
  Read read(std::string_view name) override { return inner_->read(name); }
  bool write(std::string_view name, ByteView bytes) override {
    if (refused.count(std::string(name))) return false;
    return inner_->write(name, bytes);
  }
  bool remove(std::span<const std::string_view> names) override { return inner_->remove(names); }
  bool eraseAll() override { return inner_->eraseAll(); }
  std::set<std::string> refused;

 private:
  std::shared_ptr<FileSecretStore> inner_;
};

TEST(ApiClientSession, SignedInMeansAnAccessTokenThatReadsAsText) {
  struct Case {
    const char* name;
    std::optional<Bytes> stored;
    bool signedIn;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"empty text", Bytes{}, true},
      {"token", toBytes("tok"), true},
      {"not UTF-8", Bytes{0xff, 0xfe, 0x41}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.keychain.set(c.stored, Key::accessToken);
    EXPECT_EQ(rig.run(rig.client->isSignedIn()), c.signedIn);
  }
}

TEST(ApiClientSession, CachedAccountReadsTheRecordAndLeavesABadOneInPlace) {
  ApiClientRig rig;
  EXPECT_EQ(rig.run(rig.client->cachedAccount()), std::nullopt);
  rig.put(Key::account, "{\"account_number\":");
  EXPECT_EQ(rig.run(rig.client->cachedAccount()), std::nullopt);
  EXPECT_EQ(rig.item(Key::account), "{\"account_number\":");
  rig.put(Key::account, R"({"account_number":"1234","device_limit":3})");
  auto account = rig.run(rig.client->cachedAccount());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->accountNumber, "1234");
  EXPECT_EQ(account->deviceLimit, 3);
}

TEST(ApiClientSession, StoreReplacesAllThreeItems) {
  ApiClientRig rig;
  rig.run(rig.client->store(signIn("a1", "r1", "111")));
  rig.run(rig.client->store(signIn("a2", "r2", "222")));
  EXPECT_EQ(rig.item(Key::accessToken), "a2");
  EXPECT_EQ(rig.item(Key::refreshToken), "r2");
  auto account = rig.run(rig.client->cachedAccount());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->accountNumber, "222");
  EXPECT_EQ(account->email, "a@b.test");
}

// Without the restore, a refused account write would leave the new tokens beside the previous
// account's record: requests signed in as one account, the app showing another.
TEST(ApiClientSession, AFailedWriteRestoresEveryItemAndFailsAsKeychain) {
  struct Case {
    const char* refused;
    bool signedInBefore;
  };
  const Case cases[] = {
      {"access_token", true}, {"refresh_token", true}, {"account_json", true},
      {"account_json", false}, {"access_token", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + (c.signedInBefore ? " over a sign-in" : " over nothing"));
    test::TempDir files;
    auto file = std::make_shared<FileSecretStore>(files.path(), "test.wren.api", [](std::string_view) {});
    auto store = std::make_shared<RefusingStore>(file);
    ApiClientRig rig(store);
    if (c.signedInBefore) rig.run(rig.client->store(signIn("a1", "r1", "111")));
    const auto before = std::vector{rig.item(Key::accessToken), rig.item(Key::refreshToken), rig.item(Key::account)};

    store->refused = {c.refused};
    std::optional<ApiError> error;
    try {
      rig.run(rig.client->store(signIn("a2", "r2", "222")));
    } catch (const ApiError& e) {
      error = e;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status, 0);
    EXPECT_EQ(error->code, "keychain");
    EXPECT_FALSE(error->message.empty());
    const auto after = std::vector{rig.item(Key::accessToken), rig.item(Key::refreshToken), rig.item(Key::account)};
    EXPECT_EQ(after, before);
  }
}

TEST(ApiClientSession, ClearDeletesTheSessionOnlyAndNeverInsideTheProvider) {
  for (bool extension : {false, true}) {
    SCOPED_TRACE(extension ? "provider" : "app");
    auto config = ApiClientRig::testConfig();
    config.isExtension = extension;
    ApiClientRig rig(config);
    rig.run(rig.client->store(signIn("a", "r", "1")));
    rig.put(Key::apiPort, "2087");
    rig.run(rig.client->clearSession());
    EXPECT_EQ(rig.item(Key::accessToken).has_value(), extension);
    EXPECT_EQ(rig.item(Key::refreshToken).has_value(), extension);
    EXPECT_EQ(rig.item(Key::account).has_value(), extension);
    EXPECT_EQ(rig.item(Key::apiPort), "2087");
    // Clearing again, with nothing there, is no failure.
    rig.run(rig.client->clearSession());
  }
}

// A store and a clear (or a sign-out's take) must not interleave: otherwise a clear that lands between
// the store's writes leaves a token without its refresh token or account.
TEST(ApiClientSession, AStoreAndAClearStartedAfterItLeaveAllThreeItemsOrNone) {
  for (bool signOut : {false, true}) {
    for (int k = 0; k <= 14; ++k) {
      // Twenty runs of each step for the clear; a few for the sign-out, which shares its lock.
      for (int run = 0; run < (signOut ? 3 : 20); ++run) {
        SCOPED_TRACE((signOut ? "sign-out after " : "clear after ") + std::to_string(k) + " steps, run " +
                     std::to_string(run));
        ApiClientRig rig;
        const auto session = signIn("a1", "r1", "111");
        auto storing = rig.spawn(rig.client->store(session));
        for (int step = 0; step < k; ++step) rig.ctx.poll_one();
        std::shared_ptr<test::Outcome<void>> clearing;
        std::shared_ptr<test::Outcome<bool>> signingOut;
        if (signOut) {
          // Refused at once: no further request.
          rig.pipeline->script([](const ApiCall&, const RoadHeaders&) {
            return test::FakePipeline::Answer::reply(401, R"({"error":"signed_out_everywhere"})");
          });
          signingOut = rig.spawn(rig.client->signOutNow(std::nullopt));
        } else {
          clearing = rig.spawn(rig.client->clearSession());
        }
        ASSERT_TRUE(rig.driveUntil([&] { return storing->done && (signOut ? signingOut->done : clearing->done); }));
        EXPECT_FALSE(storing->error);
        const bool access = rig.item(Key::accessToken).has_value();
        EXPECT_EQ(rig.item(Key::refreshToken).has_value(), access);
        EXPECT_EQ(rig.item(Key::account).has_value(), access);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace apiClientSessionTest
}  // namespace wren
