// The relay race shared by one network's walks for 60 s: callers in the window get the first race's
// result (found or not), another network races on its own.

#include "core/api/ApiClient.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientRelayRaceTest {
namespace {

using namespace std::chrono_literals;
using Candidates = std::vector<std::pair<std::string, int>>;

struct Races {
  std::vector<Candidates> asked;
  std::optional<std::string> answer;
  Clock* clock = nullptr;
};

boost::asio::awaitable<std::optional<std::string>> scriptedRace(std::shared_ptr<Races> r, Candidates list,
                                                                Clock::Duration timeout) {
  r->asked.push_back(std::move(list));
  EXPECT_EQ(timeout, 2500ms);
  co_await r->clock->sleep(300ms);
  co_return r->answer;
}

TEST(ApiClientRelayRaceTest, OneRacePerNetworkServesEveryCallerFor60Seconds) {
  auto races = std::make_shared<Races>();
  ApiClient::Seams seams;
  seams.relayRace = [races](Candidates list, Clock::Duration timeout) {
    return scriptedRace(races, std::move(list), timeout);
  };
  test::ApiClientRig rig(test::ApiClientRig::testConfig(), false, seams);
  races->clock = &rig.clock;
  auto& client = *rig.client;
  const Candidates wifi{{"203.0.113.3", 2095}, {"203.0.113.3", 2082}};
  races->answer = "203.0.113.3:2082";

  auto first = rig.spawn(client.sharedRelayRace("wifi", wifi));
  rig.advance(100ms);
  auto second = rig.spawn(client.sharedRelayRace("wifi", {{"198.51.100.1", 2095}}));
  ASSERT_TRUE(rig.driveUntil([&] { return first->done && second->done; }, 1s));
  EXPECT_EQ(first->value, std::optional<std::optional<std::string>>("203.0.113.3:2082"));
  EXPECT_EQ(second->value, first->value) << "the second caller's candidates are not used";
  ASSERT_EQ(races->asked.size(), 1u);
  EXPECT_EQ(races->asked[0], wifi);

  // Another network races on its own.
  races->answer.reset();
  EXPECT_EQ(rig.run(client.sharedRelayRace("cell", wifi)), std::nullopt);
  EXPECT_EQ(races->asked.size(), 2u);

  // A race that found nothing is shared too, until 60 s after it started.
  rig.advance(59s - 300ms);
  auto start = rig.clock.monoNow();
  EXPECT_EQ(rig.run(client.sharedRelayRace("cell", wifi)), std::nullopt);
  EXPECT_EQ(rig.clock.monoNow(), start) << "answered at once";
  EXPECT_EQ(races->asked.size(), 2u);
  rig.advance(1s);
  rig.run(client.sharedRelayRace("cell", wifi));
  EXPECT_EQ(races->asked.size(), 3u);
}

}  // namespace
}  // namespace apiClientRelayRaceTest
}  // namespace wren
