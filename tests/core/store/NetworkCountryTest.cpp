/*
 * Checks that a country code is cleaned, stored with its time under one keychain item, and trusted
 * for a limited age. The tests write through `remember`, or put raw JSON in place with `store`,
 * then read back with `load`. The time is passed into both calls, so age is set by the test and
 * not by the clock.
 */
#include "core/store/NetworkCountry.h"

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace wren {
namespace networkCountryTest {
namespace {

using namespace std::chrono;
using Key = Keychain::Key;

class NetworkCountryTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  Keychain keychain_{"test.wren.local", std::make_shared<FileSecretStore>(dir_.path(), "keychain.json")};
  // A quarter second is exact in binary, so the stored time prints as `1781000000.25` with no
  // stray digits.
  const system_clock::time_point t_ = system_clock::time_point{seconds{1781000000}} + milliseconds{250};

  void store(std::string_view json) { ASSERT_TRUE(keychain_.set(std::optional<std::string>(json), Key::networkCountry)); }
};

TEST(NetworkCountryClean, Table) {
  // The rule is two letters A to Z after trimming and upper-casing, less XX and ZZ. XY passes, so
  // this is no lookup in a list of real countries.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"de", "DE"},
      {" \tus\t ", "US"},
      {"\xC2\xA0gb\xE3\x80\x80", "GB"},  // no-break space and ideographic space are blanks too
      {"\nde", std::nullopt},            // line breaks are not trimmed
      {"de\n", std::nullopt},
      {"d e", std::nullopt},
      {"deu", std::nullopt},
      {"d", std::nullopt},
      {"", std::nullopt},
      {"d1", std::nullopt},
      {"xx", std::nullopt},
      {"Zz", std::nullopt},
      {"XY", "XY"},
      {"\xC3\xA9s", std::nullopt},  // é: upper-cases to É, outside A..Z
      {"\xC3\x85X", std::nullopt},  // Å
      {"\xEF\xBC\xA4\xEF\xBC\xA5", std::nullopt},  // full-width DE
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NetworkCountry::clean(in), out) << (in ? *in : "(absent)");
}

TEST_F(NetworkCountryTest, RemembersCleanedCodeWithUnixSeconds) {
  NetworkCountry::remember(" fr ", keychain_, t_);
  auto bytes = keychain_.data(Key::networkCountry);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(asString(*bytes), R"({"cc":"FR","at":1781000000.25})");
  EXPECT_EQ(NetworkCountry::load(keychain_, t_), "FR");
}

TEST_F(NetworkCountryTest, UncleanCodeKeepsThePreviousRecord) {
  NetworkCountry::remember("fr", keychain_, t_);
  for (const char* bad : {"ZZ", "fra", "1a", ""}) NetworkCountry::remember(std::string(bad), keychain_, t_ + hours{1});
  NetworkCountry::remember(std::nullopt, keychain_, t_ + hours{1});
  // Loading at `t_`, an hour before the bad calls, also proves the stamp did not move: a record
  // restamped at `t_` + 1 h would count as coming from the future and load as nothing.
  EXPECT_EQ(NetworkCountry::load(keychain_, t_), "FR");
}

TEST_F(NetworkCountryTest, FreshForSevenDaysFromTheStampOnly) {
  NetworkCountry::remember("se", keychain_, t_);
  // The age must satisfy 0 <= age < 604800 s (7 * 86400), so the seventh day's last second is
  // fresh and the exact limit is not.
  const std::pair<system_clock::duration, bool> cases[] = {
      {seconds{0}, true},
      {seconds{604799}, true},
      {seconds{604800}, false},
      {seconds{604801}, false},
      {-milliseconds{1}, false},  // stamped after now
      {-seconds{3600}, false},
  };
  for (const auto& [offset, fresh] : cases) {
    EXPECT_EQ(NetworkCountry::load(keychain_, t_ + offset).has_value(), fresh)
        << duration_cast<milliseconds>(offset).count() << " ms";
  }
  // An expired record is not deleted.
  EXPECT_TRUE(keychain_.data(Key::networkCountry));
}

TEST_F(NetworkCountryTest, StoredRecordsAreCleanedAndCheckedOnLoad) {
  // Ten seconds after the stamps below, so a record that loads as nothing was refused for its
  // content and not for its age.
  const system_clock::time_point now{seconds{1781000010}};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"cc":"de","at":1781000000})", "DE"},
      {R"({"at":1781000000.0,"cc":" nl "})", "NL"},
      {R"({"cc":"xx","at":1781000000})", std::nullopt},
      {R"({"cc":"XX","at":1781000000})", std::nullopt},
      {R"({"cc":"DEU","at":1781000000})", std::nullopt},
      {R"({"cc":"DE"})", std::nullopt},
      {R"({"at":1781000000})", std::nullopt},
      {R"({"cc":"DE","at":"1781000000"})", std::nullopt},
      {R"({"cc":7,"at":1781000000})", std::nullopt},
      {R"(["DE",1781000000])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [json, expected] : cases) {
    store(json);
    EXPECT_EQ(NetworkCountry::load(keychain_, now), expected) << json;
  }
}

TEST_F(NetworkCountryTest, ForgetDeletesTheItem) {
  NetworkCountry::remember("it", keychain_, t_);
  NetworkCountry::forget(keychain_);
  EXPECT_FALSE(keychain_.data(Key::networkCountry));
  EXPECT_EQ(NetworkCountry::load(keychain_, t_), std::nullopt);
  NetworkCountry::forget(keychain_);  // nothing to delete is fine
}

TEST(NetworkCountryRecord, RoundTripsExactly) {
  // The literal has more digits than a double holds (the step here is about 0.00000024 s), so the
  // encoder must print enough digits for the decoder to land on the same double.
  NetworkCountry::Record r{"PT", 1781000000.123456789};
  EXPECT_EQ(json::decode<NetworkCountry::Record>(json::encode(r)), r);
}

}  // namespace
}  // namespace networkCountryTest
}  // namespace wren
