// Readers of the account, sign-in, session and device-list records.

#include <gtest/gtest.h>

#include "RecordFixtures.h"
#include "core/records/Account.h"
#include "core/records/DeviceSlots.h"
#include "core/records/LinkStarted.h"
#include "core/records/SessionResponse.h"
#include "core/records/SignInMethods.h"
#include "core/records/WhoAmI.h"

namespace wren {
namespace accountRecordsTest {
namespace {

using test::failsAt;

// Each row names a fixture and edits the base record into what the reader should produce, so an
// empty lambda means the fixture reads as the base itself. A failsAt row gives the key that the
// error must point to. An unusable text for the email leaves it unset, whereas a number in its
// place fails the record.
TEST(AccountTest, ReaderTable) {
  using A = Account&;
  test::runReaderTable<Account>(
      "account", Account{"1", std::nullopt, 1, false, false},
      {
          {"minimal", [](A a) { a.accountNumber = "4821 7730 1295"; }},
          {"full", [](A a) { a = Account{"4821 7730 1295", "user@example.com", 5, true, true}; }},
          {"empty_email", [](A) {}},
          {"null_text_email", [](A) {}},
          {"null_defaults", [](A) {}},
          failsAt<Account>("number_email", "email"),
          failsAt<Account>("text_device_limit", "device_limit"),
          failsAt<Account>("missing_number", "account_number"),
          failsAt<Account>("null_number", "account_number"),
      });
  // Only fixtures that read are counted: the five rows above without failsAt. Adding another
  // readable one to the folder means raising this number.
  EXPECT_EQ(test::roundTripFolder<Account>("account"), 5);
  // The writer's keys, in order, with no "email" when there is none.
  EXPECT_EQ(json::encode(test::readFixture<Account>("account", "minimal")),
            R"({"account_number":"4821 7730 1295","device_limit":1,"via_google":false,"dns_blocking":false})");
}

// The base has every method off, so a missing key reads as false and does not fail. A value of the
// wrong type still does, as the row for google shows.
TEST(SignInMethodsTest, ReaderTable) {
  using M = SignInMethods&;
  test::runReaderTable<SignInMethods>("sign_in_methods", SignInMethods{},
                                      {
                                          {"empty", [](M) {}},
                                          {"all", [](M m) { m = {true, true, true, true}; }},
                                          {"text_connect_keys", [](M m) { m.email = true; }},
                                          failsAt<SignInMethods>("text_google", "google"),
                                      });
  EXPECT_EQ(json::encode(SignInMethods{}), R"({"google":false,"email":false,"apple":false,"connect_keys":false})");
  // The three readable rows: empty, all and text_connect_keys.
  EXPECT_EQ(test::roundTripFolder<SignInMethods>("sign_in_methods"), 3);
}

// The optional parts of a session may be missing, but a part that is present has to read
// completely. A fault inside one fails the whole session, and the error path leads through the
// outer key, as in account.account_number.
TEST(SessionResponseTest, NestedRecordsFailOrReadAsAWhole) {
  auto bare = test::readFixture<SessionResponse>("session_response", "bare");
  EXPECT_EQ(bare.account.deviceLimit, 5);
  EXPECT_FALSE(bare.expiresIn);
  EXPECT_FALSE(bare.fleet);
  EXPECT_FALSE(bare.device);
  EXPECT_FALSE(bare.deviceServerId);
  // An absent fleet is left out of the text altogether, not written as null.
  EXPECT_EQ(json::encode(bare).find("fleet"), std::string::npos);

  auto full = test::readFixture<SessionResponse>("session_response", "with_registration");
  EXPECT_EQ(full.expiresIn, 3600);
  // Asserted, not just expected, because the lines below dereference both.
  ASSERT_TRUE(full.fleet && full.device);
  EXPECT_EQ(full.fleet->servers.size(), 2u);
  EXPECT_EQ(full.device->server.id, "de-fra-1");
  EXPECT_EQ(full.deviceServerId, "de-fra-1");
  // The full session is written and read again, then compared part by part; server list and API
  // order are checked separately.
  auto again = json::decode<SessionResponse>(json::encode(full));
  EXPECT_EQ(again.account, full.account);
  EXPECT_EQ(again.device, full.device);
  EXPECT_EQ(again.fleet->servers, full.fleet->servers);
  EXPECT_EQ(again.fleet->apiOrder, full.fleet->apiOrder);
  // Optionals without a value must disappear from the output, so that no null is left in it.
  EXPECT_FALSE(test::holdsNull(nlohmann::json::parse(json::encode(full))));

  for (auto [file, path] : {std::pair{"without_refresh_token", "refresh_token"}, {"bad_account", "account.account_number"},
                            {"bad_device", "device.device_id"}}) {
    try {
      test::readFixture<SessionResponse>("session_response", file);
      // Reached only if the fixture was read without an error. The failure is recorded under the
      // file's name and the loop goes on with the next.
      ADD_FAILURE() << file;
    } catch (const json::Error& e) {
      EXPECT_EQ(e.path(), path);
    }
  }
}

// The expiry is optional in both directions: a missing one reads as no value and is not written
// back. Text in its place throws; it is not treated as missing.
TEST(RefreshResponseTest, Reader) {
  auto with = test::readFixture<RefreshResponse>("refresh_response", "with_expiry");
  EXPECT_EQ(with.expiresIn, 900);
  EXPECT_EQ(json::encode(with), R"({"access_token":"at-2","refresh_token":"rt-2","expires_in":900})");
  auto without = test::readFixture<RefreshResponse>("refresh_response", "without_expiry");
  EXPECT_FALSE(without.expiresIn);
  EXPECT_EQ(json::encode(without), R"({"access_token":"at-2","refresh_token":"rt-2"})");
  EXPECT_THROW(test::readFixture<RefreshResponse>("refresh_response", "text_expiry"), json::Error);
}

// The base already equals the full fixture, so that row edits nothing. The failing rows show that
// a missing complete address or interval is reported under its own key and not filled with a
// default.
TEST(LinkStartedTest, EveryMemberRequired) {
  test::runReaderTable<LinkStarted>(
      "link_started",
      LinkStarted{"dc-9f2", "BCDF-GHJK", "https://account.wren.test/activate",
                  "https://account.wren.test/activate?code=BCDFGHJK", 600, 5},
      {
          {"full", [](LinkStarted&) {}},
          failsAt<LinkStarted>("without_complete_uri", "verification_uri_complete"),
          failsAt<LinkStarted>("without_interval", "interval"),
      });
  EXPECT_EQ(test::roundTripFolder<LinkStarted>("link_started"), 1);
}

// As with LinkStarted, the base is the complete record, and a missing country name fails the read.
TEST(WhoAmITest, EveryMemberRequired) {
  test::runReaderTable<WhoAmI>("who_am_i", WhoAmI{"198.51.100.23", "DE", "Germany"},
                               {{"full", [](WhoAmI&) {}}, failsAt<WhoAmI>("without_name", "country_name")});
  EXPECT_EQ(test::roundTripFolder<WhoAmI>("who_am_i"), 1);
}

TEST(DeviceSlotsTest, ListKeepsTheServiceOrderAndFailsAsAWhole) {
  auto slots = test::readFixture<DeviceSlots>("device_slots", "two_devices");
  // Id 17 stands before 9, so a reader that sorted the devices by id would fail here.
  EXPECT_EQ(slots.devices, (std::vector<DeviceSlot>{{17, "Work laptop", "linux", "2026-11-02T09:14:00Z", true},
                                                    {9, "Phone", "ios", "2026-01-20T18:00:00Z", false}}));
  EXPECT_TRUE(slots.currentRegistered);
  EXPECT_EQ(test::roundTripFolder<DeviceSlots>("device_slots"), 2);
  try {
    test::readFixture<DeviceSlots>("device_slots", "slot_without_created_at");
    ADD_FAILURE();
  } catch (const json::Error& e) {
    // One bad slot fails the whole list and is not skipped. The index counts from zero, so this is
    // the second device.
    EXPECT_EQ(e.path(), "devices[1].created_at");
  }
  EXPECT_THROW(test::readFixture<DeviceSlots>("device_slots", "text_limit"), json::Error);
}

}  // namespace
}  // namespace accountRecordsTest
}  // namespace wren
