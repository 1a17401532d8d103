// The split-tunnel list: what an entry does to it, the push (resolution, record, message), and the
// kill switch turned off so that the list applies.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

#include "ModelRig.h"
#include "core/split/SkipList.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelSplitTunnelTest {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Resolves site names after `delay`, answering `answers` in turn (the last one again when used up).
struct Resolver {
  Clock* clock = nullptr;
  // The list may be shorter than the number of calls; a call without an entry is answered without
  // delay.
  std::vector<Clock::Duration> delays;
  std::vector<Strings> answers;
  // Holds the site list of each call in order. Its size is also the number of calls so far, which
  // picks the next answer.
  std::vector<Strings> asked;

  // The parameters are taken by value because the coroutine resumes after the lambda that started
  // it has returned. The clock is a reference and must outlive each pending answer.
  static boost::asio::awaitable<Strings> answer(Clock& clock, Clock::Duration delay, Strings value) {
    if (delay > Clock::Duration::zero()) co_await clock.sleep(delay);
    co_return value;
  }
  // The returned function captures this, so the Resolver must stay alive, and in place, as long as
  // the model can push.
  std::function<boost::asio::awaitable<Strings>(Strings)> seam() {
    return [this](Strings sites) {
      // The index is taken before the call is recorded. With two answers the calls get 0, 1, 1 and
      // so on. There must be at least one answer, or size() - 1 would wrap around.
      std::size_t i = std::min(asked.size(), answers.size() - 1);
      asked.push_back(std::move(sites));
      return answer(*clock, i < delays.size() ? delays[i] : Clock::Duration::zero(), answers[i]);
    };
  }
};

TEST(AppModelSplitTunnel, AddingAnEntryTakesItRefusesItOrLeavesTheListAlone) {
  const std::string invalidStart = "Enter a website like";
  Strings fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back("10.0.0." + std::to_string(i + 1));
  struct Case {
    const char* name;
    Strings before;
    std::string entry;
    std::optional<std::string> message;  // "invalid": begins with the invalid text
    Strings after;
    // Stands for three things at once: one change notice for the list, one push to the tunnel, and
    // none of either when false.
    bool saved;
  };
  const Case cases[] = {
      {"a site", {}, "Example.COM", std::nullopt, {"example.com"}, true},
      {"an address after a site", {"example.com"}, "203.0.113.5", std::nullopt, {"example.com", "203.0.113.5"}, true},
      {"already there: nothing changes", {"example.com"}, "example.com", std::nullopt, {"example.com"}, false},
      {"blank: nothing changes", {"example.com"}, "   ", std::nullopt, {"example.com"}, false},
      {"too wide", {}, "10.0.0.0/7", "That range is too wide. Use /8 or smaller", {}, false},
      {"malformed", {"example.com"}, "not a site!", "invalid", {"example.com"}, false},
      {"a 51st entry is refused unread", fifty, "example.com", "You can add up to 50 sites and addresses", fifty,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    rig.defaults.set("skip_vpn", c.before);
    auto model = rig.make();
    // The log is attached only around addSkip, so the loading of the stored list is not counted as
    // a change.
    FieldLog log;
    model->addObserver(&log);
    auto message = model->addSkip(c.entry);
    model->removeObserver(&log);
    if (c.message && *c.message == "invalid") {
      ASSERT_TRUE(message);
      // rfind with position 0 can match only at the start, which makes this a test for the prefix.
      EXPECT_EQ(message->rfind(invalidStart, 0), 0u) << *message;
      EXPECT_NE(message->find(", or an IP address like 203.0.113.5"), std::string::npos);
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(model->skipList(), c.after);
    EXPECT_EQ(rig.defaults.getStrings("skip_vpn"), c.after);
    EXPECT_EQ(log.count(AppModel::Field::skipList), c.saved ? 1u : 0u);
    rig.quiet();
    EXPECT_EQ(rig.tunnel.skips.size(), c.saved ? 1u : 0u) << "only a change is pushed";
  }
}

TEST(AppModelSplitTunnel, RemovingSavesAndPushesEvenWhenNothingWent) {
  ModelRig rig;
  rig.defaults.set("skip_vpn", Strings{"203.0.113.5", "10.0.0.0/8"});
  auto model = rig.make();
  model->removeSkip("198.51.100.1");
  // Letting the first push finish keeps the second edit from superseding it, so both updates can
  // be seen.
  rig.quiet();
  model->removeSkip("203.0.113.5");
  rig.quiet();
  EXPECT_EQ(rig.defaults.getStrings("skip_vpn"), (Strings{"10.0.0.0/8"}));
  ASSERT_EQ(rig.tunnel.skips.size(), 2u);
  // The address removed first was not in the list, so this push carries the list unchanged.
  EXPECT_EQ(rig.tunnel.skips[0], (SkipUpdate{{"203.0.113.5", "10.0.0.0/8"}, {}}));
  EXPECT_EQ(rig.tunnel.skips[1], (SkipUpdate{{"10.0.0.0/8"}, {}}));
  EXPECT_EQ(SharedStore::loadSkip(rig.keychain), rig.tunnel.skips[1]);
}

TEST(AppModelSplitTunnel, AnAddressOnlyListResolvesNothing) {
  ModelRig rig;
  // The resolver has an answer ready that would show up in the stored record if an address-only
  // list were resolved by mistake.
  Resolver resolver{&rig.clock, {}, {{"192.0.2.1/32"}}};
  rig.resolveSites = resolver.seam();
  auto model = rig.make();
  EXPECT_EQ(model->addSkip("203.0.113.0/24"), std::nullopt);
  rig.quiet();
  EXPECT_TRUE(resolver.asked.empty());
  EXPECT_EQ(SharedStore::loadSkip(rig.keychain), (SkipUpdate{{"203.0.113.0/24"}, {}}));
}

TEST(AppModelSplitTunnel, AnEditDuringResolutionLeavesOnlyTheNewerListWritten) {
  ModelRig rig;
  // The first push would resolve at 2 s. The second starts at 0.5 s and resolves at 0.6 s, so the
  // older answer arrives last and must not overwrite the newer one.
  Resolver resolver{&rig.clock, {2s, 100ms}, {{"192.0.2.1/32"}, {"192.0.2.2/32", "192.0.2.3/32"}}};
  rig.resolveSites = resolver.seam();
  auto model = rig.make();
  EXPECT_EQ(model->addSkip("a.example"), std::nullopt);
  rig.clock.advance(500ms);
  EXPECT_EQ(model->addSkip("b.example"), std::nullopt);
  rig.quiet();
  // Both lists were resolved, so the older push did run and was dropped afterwards, not skipped at
  // the start.
  EXPECT_EQ(resolver.asked, (std::vector<Strings>{{"a.example"}, {"a.example", "b.example"}}));
  SkipUpdate newer{{"a.example", "b.example"}, {"192.0.2.2/32", "192.0.2.3/32"}};
  EXPECT_EQ(rig.tunnel.skips, std::vector<SkipUpdate>{newer}) << "the older push sends nothing";
  EXPECT_EQ(SharedStore::loadSkip(rig.keychain), newer);
}

TEST(AppModelSplitTunnel, AddressesStayUniqueAndStopAtAThousandAcrossPushes) {
  ModelRig rig;
  Strings many;
  for (int i = 0; i < 1200; ++i) many.push_back("10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1/32");
  Strings first(many.begin(), many.begin() + 600);
  // The repeated first entry makes 601 answers, of which 600 may be kept.
  first.push_back(first.front());
  Resolver resolver{&rig.clock, {}, {first, many}};
  rig.resolveSites = resolver.seam();
  auto model = rig.make();
  model->addSkip("a.example");
  rig.quiet();
  EXPECT_EQ(AppModelTestAccess::skipAddresses(*model).size(), 600u);
  // A push for the same list (as the connect road makes) adds what is new, up to the limit.
  rig.run(AppModelTestAccess::pushSkip(*model));
  const auto& addresses = AppModelTestAccess::skipAddresses(*model);
  // The second answer repeats the 600 addresses already held and brings 600 new ones, of which 400
  // fit under the limit. The order in which they were first seen is kept.
  EXPECT_EQ(addresses, Strings(many.begin(), many.begin() + 1000));
  EXPECT_EQ(SharedStore::loadSkip(rig.keychain)->addresses.size(), 1000u);
}

TEST(AppModelSplitTunnel, AWholeListEditIsCleanedOrRefused) {
  ModelRig rig;
  auto model = rig.make();
  // Lowercasing turns the first two entries into duplicates and the empty one is dropped, so four
  // entries become two.
  EXPECT_EQ(rig.run(model->editSkipList({"Example.com", "example.com", "", "203.0.113.5"})), std::nullopt);
  EXPECT_EQ(model->skipList(), (Strings{"example.com", "203.0.113.5"}));
  // One bad entry refuses the whole edit, and the list saved before stays as it was.
  EXPECT_EQ(rig.run(model->editSkipList({"1.0.0.0/4"})), "That range is too wide. Use /8 or smaller");
  EXPECT_EQ(model->skipList(), (Strings{"example.com", "203.0.113.5"}));
}

TEST(AppModelSplitTunnel, KillSwitchOffForTheListReconnectsOnlyARunningTunnel) {
  struct Case {
    const char* name;
    TunnelState state;
    std::optional<Clock::Duration> downAfter;  // the tunnel reaches "disconnected" this long after the stop
    bool reconnects;
    // The time the call must take on the rig's clock. A tunnel down at 300 ms is noticed by 400
    // ms; one that never goes down is waited for until 5 s, and the reconnect is asked for anyway.
    Clock::Duration waited;
  };
  const Case cases[] = {
      {"disconnected", TunnelState::of(TunnelState::Kind::disconnected), std::nullopt, false, 0ms},
      {"failed", TunnelState::failed("No route", true), std::nullopt, false, 0ms},
      {"connected, down at 0.3 s", TunnelState::of(TunnelState::Kind::connected), 300ms, true, 400ms},
      {"connecting, never down", TunnelState::of(TunnelState::Kind::connecting), std::nullopt, true, 5s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    rig.defaults.set("kill_switch", true);
    auto model = rig.make();
    model->setFleet({ModelRig::server("a"), ModelRig::server("b")});
    model->setSelectedServerId(std::string("b"));
    rig.tunnel.setState(c.state);
    // Work set off by the setup is finished first, so that it does not count towards the time
    // measured below.
    rig.quiet();
    // The scripted stop reports how it ended: a sleep that throws would leave the tunnel up unseen.
    bool downDone = false;
    std::exception_ptr downFailure;
    if (c.downAfter) {
      // The lambda captures nothing and takes its values as parameters, which are kept in the
      // coroutine frame. Captures would be gone with the temporary lambda by the time the sleep
      // ended.
      boost::asio::co_spawn(rig.io, [](ModelRig& r, Clock::Duration after) -> boost::asio::awaitable<void> {
        co_await r.clock.sleep(after);
        r.tunnel.setState(TunnelState::of(TunnelState::Kind::disconnected));
      }(rig, *c.downAfter), [&](std::exception_ptr e) {
        downDone = true;
        downFailure = e;
      });
    }
    auto start = rig.clock.monoNow();
    rig.run(model->turnOffKillSwitchForSkip());
    // Signed out, the connect asked for is parked as the pending action, to the noted location.
    auto pending = model->pendingAction();
    bool reconnected = pending.has_value();
    if (pending) {
      EXPECT_EQ(*pending, AppModel::PendingAction::connect(std::string("b")));
    }
    EXPECT_FALSE(model->killSwitch());
    EXPECT_EQ(rig.defaults.getBool("kill_switch"), false);
    EXPECT_EQ(reconnected, c.reconnects);
    // The tunnel is stopped only in the cases that reconnect. One that is disconnected or failed
    // has nothing to stop, and the switch is simply turned off.
    EXPECT_EQ(rig.tunnel.disconnects, c.reconnects ? 1 : 0);
    EXPECT_EQ(rig.clock.monoNow() - start, c.waited);
    EXPECT_EQ(model->selectedServerId(), "b");
    if (c.downAfter) {
      EXPECT_TRUE(downDone) << "the tunnel's scripted stop did not run";
      EXPECT_FALSE(downFailure) << "the tunnel's scripted stop threw";
    }
  }
}

}  // namespace
}  // namespace appModelSplitTunnelTest
}  // namespace wren::test
