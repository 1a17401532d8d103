/*
 * Checks how ConnectKeys decodes lease terms, keeps them as a record in the keychain and answers
 * timing questions from it. Each test starts with a keychain over a file in its own temporary
 * directory and passes explicit times built from t0, so the real clock plays no part. The timing
 * answers need two entries at once, the offer flag and the record, which is why tests store both
 * before asking.
 */
#include "core/keys/ConnectKeys.h"

#include <gtest/gtest.h>

#include "core/api/ApiError.h"
#include "core/records/DeviceProfile.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "support/TempDir.h"

namespace wren {
namespace connectKeysTest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

class ConnectKeysTest : public ::testing::Test {
 protected:
  // Declared before the keychain, whose initializer already calls dir.path().
  test::TempDir dir;
  Keychain keychain{"wren-test", std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
  const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'800'000'000));
};

TEST_F(ConnectKeysTest, TermsReadLenientlyMemberByMember) {
  auto read = [](const char* text) { return json::decode<ConnectKeys::Terms>(text); };
  EXPECT_EQ(read("{}"), (ConnectKeys::Terms{1800, 300, std::nullopt, std::nullopt}));
  // Each member of the wrong type falls back alone: the quoted 600 becomes the default 300 and the
  // numeric ticket is dropped, while wake_pub survives.
  EXPECT_EQ(read(R"({"lease_seconds":null,"renew_seconds":"600","ticket":5,"wake_pub":"k"})"),
            (ConnectKeys::Terms{1800, 300, std::nullopt, "k"}));
  EXPECT_EQ(read(R"({"lease_seconds":3600.0,"renew_seconds":60})"), (ConnectKeys::Terms{3600, 60, std::nullopt, std::nullopt}));
  EXPECT_THROW(read("[1]"), json::Error);
  EXPECT_EQ(json::encode(read(R"({"ticket":"t"})")), R"({"lease_seconds":1800,"renew_seconds":300,"ticket":"t"})");
}

TEST_F(ConnectKeysTest, RegistrationClampsAndStamps) {
  struct Case {
    std::int64_t lease, renew;
    double storedLease, storedRenew;
  };
  // Lease is held to 120..86400 and renew to 60..3600, so {30, 10000} is stored as 120 and 3600.
  // Terms lists lease first, Record lists renew first.
  const Case cases[] = {{30, 10000, 120, 3600}, {200000, 5, 86400, 60}, {1800, 300, 1800, 300}};
  for (const auto& c : cases) {
    ConnectKeys::rememberRegistration(ConnectKeys::Terms{c.lease, c.renew, std::nullopt, std::nullopt}, keychain,
                                      t0 + 500ms);
    EXPECT_EQ(ConnectKeys::load(keychain), (ConnectKeys::Record{c.storedRenew, c.storedLease, 1'800'000'000.5}));
  }
  // No terms: the stored record stays.
  ConnectKeys::rememberRegistration(std::nullopt, keychain, t0 + 1h);
  EXPECT_EQ(ConnectKeys::load(keychain)->renewedAt, 1'800'000'000.5);
}

TEST_F(ConnectKeysTest, TimingTests) {
  ConnectKeys::rememberOffer(true, keychain);
  ConnectKeys::save(ConnectKeys::Record{300, 1800, 1'800'000'000}, keychain);
  struct Case {
    std::chrono::seconds after;
    bool warm, stale;
  };
  // With a lease of 1800 s, warming is due past half (900 s) and staleness begins past nine tenths
  // (1620 s). Both limits are exclusive, and a time before the stamp counts as fresh.
  const Case cases[] = {{900s, false, false}, {901s, true, false}, {1620s, true, false}, {1621s, true, true}, {-10s, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after.count());
    EXPECT_EQ(ConnectKeys::warmDue(keychain, t0 + c.after), c.warm);
    EXPECT_EQ(ConnectKeys::leaseStale(keychain, t0 + c.after), c.stale);
  }
  // Only the stamp is zeroed; the intervals stay, so a later beat can revive the record.
  ConnectKeys::markGone(keychain);
  EXPECT_EQ(ConnectKeys::load(keychain), (ConnectKeys::Record{300, 1800, 0}));
  EXPECT_TRUE(ConnectKeys::leaseStale(keychain, t0));
  EXPECT_TRUE(ConnectKeys::warmDue(keychain, t0));
  ConnectKeys::rememberBeat(keychain, t0 + 2s);
  EXPECT_EQ(ConnectKeys::load(keychain)->renewedAt, 1'800'000'002.0);
  EXPECT_TRUE(ConnectKeys::onShortLease(keychain));
  EXPECT_EQ(ConnectKeys::renewInterval(keychain), 300);

  // The record is still stored and ten hours old, so these answers turn on the flag alone: a value
  // other than "1" switches them off.
  for (const char* offer : {"0", "yes", ""}) {
    keychain.set(std::optional<std::string>(offer), Keychain::Key::connectKeysOffered);
    EXPECT_FALSE(ConnectKeys::leaseStale(keychain, t0 + 10h)) << offer;
    EXPECT_FALSE(ConnectKeys::warmDue(keychain, t0 + 10h));
    EXPECT_FALSE(ConnectKeys::onShortLease(keychain));
  }
  keychain.remove(Keychain::Key::connectKeysOffered);
  EXPECT_FALSE(ConnectKeys::offered(keychain));
}

TEST_F(ConnectKeysTest, MissingOrBrokenRecord) {
  ConnectKeys::rememberOffer(true, keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::connectKeysOffered), "1");
  EXPECT_EQ(ConnectKeys::renewInterval(keychain), 300);
  EXPECT_FALSE(ConnectKeys::leaseStale(keychain, t0));
  // Neither call creates a record where none exists.
  ConnectKeys::rememberBeat(keychain, t0);
  ConnectKeys::markGone(keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::connectKeysRecord));

  // Without a renewal time the whole record counts as unreadable; no partial record is returned.
  keychain.set(std::optional<std::string>(R"({"renew":300,"lease":1800})"), Keychain::Key::connectKeysRecord);
  EXPECT_FALSE(ConnectKeys::load(keychain));
  EXPECT_FALSE(ConnectKeys::onShortLease(keychain));
  ConnectKeys::rememberBeat(keychain, t0);  // an unreadable record is left as it is
  EXPECT_EQ(keychain.string(Keychain::Key::connectKeysRecord), R"({"renew":300,"lease":1800})");

  ConnectKeys::forget(keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::connectKeysRecord));
  ConnectKeys::forget(keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::connectKeysOffered), "1");
}

TEST_F(ConnectKeysTest, LeaseGoneOnlyForThatApiError) {
  EXPECT_TRUE(ConnectKeys::leaseGone(ApiError(410, "lease_gone", "gone")));
  EXPECT_FALSE(ConnectKeys::leaseGone(ApiError(410, "Lease_gone", "gone")));
  EXPECT_FALSE(ConnectKeys::leaseGone(ApiError::network("down")));
  EXPECT_FALSE(ConnectKeys::leaseGone(std::runtime_error("lease_gone")));
  // The interval is inclusive: 400 - 100 reaches 300, while 299.5 does not.
  EXPECT_TRUE(ConnectKeys::beatDue(100, 400, 300));
  EXPECT_FALSE(ConnectKeys::beatDue(100, 399.5, 300));
}

}  // namespace
}  // namespace connectKeysTest
}  // namespace wren
