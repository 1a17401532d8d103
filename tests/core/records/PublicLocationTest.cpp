/*
 * Checks how the server's list of locations is read, including its optional order of API roads. A
 * good answer must survive being written and read again, while a missing or null field refuses the
 * whole answer.
 */
#include "core/records/PublicLocation.h"

#include <gtest/gtest.h>

#include "RecordFixtures.h"

namespace wren {
namespace publicLocationTest {
namespace {

TEST(PublicLocationTest, AnswerReaderIsStrict) {
  auto answer = test::readFixture<LocationsResponse>("locations_response", "with_order");
  ASSERT_EQ(answer.locations.size(), 2u);
  // The flag is two regional indicator characters, D and E.
  EXPECT_EQ(answer.locations[0], (PublicLocation{"Frankfurt", "Germany", "\U0001F1E9\U0001F1EA", "online"}));
  EXPECT_EQ(answer.locations[1].id(), "Japan/Tokyo");
  EXPECT_EQ(answer.apiOrder, (std::vector<std::string>{"relay", "direct"}));
  auto again = json::decode<LocationsResponse>(json::encode(answer));
  EXPECT_EQ(again.locations, answer.locations);
  EXPECT_EQ(again.apiOrder, answer.apiOrder);

  // An absent order stays absent and is not an error.
  EXPECT_FALSE(test::readFixture<LocationsResponse>("locations_response", "without_order").apiOrder);
  try {
    test::readFixture<LocationsResponse>("locations_response", "location_without_flag");
    ADD_FAILURE();
  } catch (const json::Error& e) {
    // Indexes count from 0, so this names the second location.
    EXPECT_EQ(e.path(), "locations[1].flag");
  }
  EXPECT_THROW(test::readFixture<LocationsResponse>("locations_response", "null_status"), json::Error);
}

}  // namespace
}  // namespace publicLocationTest
}  // namespace wren
