/*
 * Reads the platform status fixtures and compares them with expected records, each built by
 * editing the live status. Rows without an edit must fail and name the field at fault. The
 * fixtures that do read are then written and read again.
 */
#include "core/records/PlatformStatus.h"

#include <gtest/gtest.h>

#include "RecordFixtures.h"

namespace wren {
namespace platformStatusTest {
namespace {

TEST(PlatformStatusTest, ReaderTable) {
  using S = PlatformStatus&;
  test::runReaderTable<PlatformStatus>(
      "platform_status", PlatformStatus::live(),
      {
          {"live", [](S) {}},
          {"maintenance",
           [](S s) {
             s = {"maintenance", "Back soon", "We are upgrading.", "2027-06-01T00:00:00Z", std::nullopt};
           }},
          {"retired", [](S s) {
             // Fields not set here keep the values of the live base.
             s.mode = "retired";
             s.updateUrl = "https://download.wren.test/linux/wren-2.0.tar.gz";
           }},
          {"capital_live", [](S s) { s.mode = "Live"; }},
          test::failsAt<PlatformStatus>("missing_mode", "mode"),
          test::failsAt<PlatformStatus>("number_title", "title"),
      });
  EXPECT_TRUE(PlatformStatus::live().isLive());
  EXPECT_FALSE(test::readFixture<PlatformStatus>("platform_status", "capital_live").isLive());
  // Four of the six rows above read; a new readable fixture in the folder raises this count.
  EXPECT_EQ(test::roundTripFolder<PlatformStatus>("platform_status"), 4);
  EXPECT_EQ(json::encode(PlatformStatus::live()), R"({"mode":"live"})");
}

}  // namespace
}  // namespace platformStatusTest
}  // namespace wren
