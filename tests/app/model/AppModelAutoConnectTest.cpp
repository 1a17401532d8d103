// Auto-connect: its target, when it runs, the automatic move's choice and text; favourites.

#include <gtest/gtest.h>

#include "ModelRig.h"
#include "core/geo/CountryName.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelAutoConnectTest {
namespace {

using namespace std::chrono_literals;
using Access = AppModelTestAccess;

Account anAccount() { return Account{"1111222233334444", std::nullopt, 5, false, false}; }

// The fleet server of the rig with its country set; a status other than "online", such as
// "maintenance", takes it out of the automatic choices below.
FleetServer in(std::string id, std::string country, std::string status = "online") {
  auto s = ModelRig::server(std::move(id), std::move(status));
  s.country = std::move(country);
  return s;
}

// Checks two answers for one stored string: the choice as the settings show it, and the server it
// leads to at this moment.
TEST(AppModelAutoConnect, TheTargetFollowsTheChoice) {
  struct Case {
    const char* stored;  // null: absent
    std::string choice;
    std::optional<std::string> target;
  };
  // An absent and an empty value both read as "last"; other texts come back unchanged, even the
  // unknown "somewhere". A pick leads to a server only if that server is in the fleet and online,
  // so "pick:off", "pick:gone" and "pick:" keep their choice but have no target.
  const Case cases[] = {
      {nullptr, "last", std::nullopt},  {"", "last", std::nullopt},          {"last", "last", std::nullopt},
      {"fastest", "fastest", "c"},      {"pick:b", "pick:b", "b"},          {"pick:off", "pick:off", std::nullopt},
      {"pick:gone", "pick:gone", std::nullopt}, {"pick:", "pick:", std::nullopt}, {"somewhere", "somewhere", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(absent)");
    ModelRig rig;
    // Null leaves the key unset, which is a different case from storing an empty string.
    if (c.stored) rig.defaults.set("auto_connect_to", std::string(c.stored));
    auto model = rig.make();
    model->setFleet({in("a", "DE"), in("b", "FR"), in("c", "NL"), in("off", "PL", "maintenance")});
    // "off" has the lowest latency, 1, but is under maintenance, so "fastest" must give c at 20
    // and not the plain minimum.
    model->setLatency({{"a", 90}, {"b", 80}, {"c", 20}, {"off", 1}});
    EXPECT_EQ(model->autoConnectChoice(), c.choice);
    EXPECT_EQ(model->autoConnectTarget(), c.target);
  }
}

TEST(AppModelAutoConnect, PlacesAreTheOnlineServersAndTheChoiceSavesItself) {
  ModelRig rig;
  auto model = rig.make();
  // The server under maintenance sits between the other two, so the result shows both that it is
  // left out and that the fleet's order is kept.
  model->setFleet({in("a", "DE"), in("off", "PL", "maintenance"), in("b", "FR")});
  auto places = model->autoConnectPlaces();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].id, "a");
  EXPECT_EQ(places[1].id, "b");
  model->chooseAutoConnect("pick:b");
  EXPECT_EQ(rig.defaults.getString("auto_connect_to"), "pick:b");
}

// Each case starts from defaults under which auto-connect runs, and names just the facts that
// differ. A kept session is the second way to a connect: it does not need the auto-connect
// setting, but being turned off by hand overrides it.
TEST(AppModelAutoConnect, ItRunsOnlyWhenNothingStandsInTheWay) {
  // Both `session` and `autoConnect` end in a connect; they differ in whether the run counts as
  // started by auto-connect, which later decides whether it may move to another location.
  enum class Outcome { nothing, session, autoConnect };
  struct Case {
    const char* name;
    bool signedIn = true;
    bool turnedOff = false;
    bool notice = false;
    bool plan = true;
    TunnelState state = TunnelState::of(TunnelState::Kind::disconnected);
    bool paused = false;
    bool sessionOn = false;
    bool autoConnect = true;
    Outcome outcome = Outcome::autoConnect;
  };
  // A failed tunnel counts as free to connect, while a connected or connecting one does not.
  const Case cases[] = {
      {.name = "all clear"},
      {.name = "after a failure", .state = TunnelState::failed("No route", true)},
      {.name = "signed out", .signedIn = false, .outcome = Outcome::nothing},
      {.name = "turned off by hand", .turnedOff = true, .outcome = Outcome::nothing},
      {.name = "a notice is up", .notice = true, .outcome = Outcome::nothing},
      {.name = "no plan saved", .plan = false, .outcome = Outcome::nothing},
      {.name = "connected", .state = TunnelState::of(TunnelState::Kind::connected), .outcome = Outcome::nothing},
      {.name = "connecting", .state = TunnelState::of(TunnelState::Kind::connecting), .outcome = Outcome::nothing},
      {.name = "paused", .paused = true, .outcome = Outcome::nothing},
      {.name = "auto-connect off", .autoConnect = false, .outcome = Outcome::nothing},
      {.name = "a kept session, auto-connect off", .sessionOn = true, .autoConnect = false, .outcome = Outcome::session},
      {.name = "a kept session, auto-connect on", .sessionOn = true, .outcome = Outcome::session},
      {.name = "a kept session turned off by hand", .turnedOff = true, .sessionOn = true, .outcome = Outcome::nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    // Without this the keychain holds no plan, and the run must not start even though a server is
    // selected.
    if (c.plan) SharedStore::save(TunnelPlan{}, rig.keychain);
    if (c.sessionOn) rig.keychain.set(std::optional<std::string>("1"), Keychain::Key::sessionOn);
    rig.defaults.set("user_turned_off", c.turnedOff);
    rig.defaults.set("auto_connect", c.autoConnect);
    rig.defaults.set("disclosure_accepted", true);
    auto model = rig.make();
    model->setFleet({in("a", "DE"), in("b", "FR")});
    model->setSelectedServerId(std::string("a"));
    if (c.signedIn) model->setAccount(anAccount());
    if (c.notice) model->setNotice(AppModel::Notice::error("Oops", "Something"));
    if (c.paused) model->setPausedUntil(rig.clock.wallNow() + 5min);
    rig.tunnel.setState(c.state);
    // Work set going by the setup runs out before the last move is planted, so a cleared move
    // points to the call under test.
    rig.quiet();
    model->setAutoMoved(AppModel::AutoMoved{"Germany", "France"});
    rig.run(model->autoConnectIfWanted());
    // The connect road ran to the hand-over: the tunnel was given a plan.
    bool connected = !rig.tunnel.connects.empty();
    EXPECT_EQ(connected, c.outcome != Outcome::nothing);
    // This tells the two kinds of connect apart: a kept session has dialled too, yet must not be
    // marked as an automatic start.
    EXPECT_EQ(Access::autoStarted(*model), c.outcome == Outcome::autoConnect);
    // A new run resets the last move; a kept session's reconnect is a plain connect, which ends it too.
    EXPECT_EQ(model->autoMoved().has_value(), c.outcome == Outcome::nothing) << "only a connect clears the last move";
    EXPECT_FALSE(Access::autoConnecting(*model)) << "lowered however the connect ended";
  }
}

// Follows a run through repeated failures. The latencies 10, 20 and 30 fix the order: a fails and
// b is next, b fails and c is next, then c fails and no move is offered, as two have been made.
TEST(AppModelAutoConnect, UnreachableMovesGoAToBToCThenStopNamingA) {
  ModelRig rig;
  auto model = rig.make();
  model->setFleet({in("a", "DE"), in("b", "FR"), in("c", "NL")});
  model->setLatency({{"a", 10}, {"b", 20}, {"c", 30}});
  model->setSelectedServerId(std::string("a"));
  // The run counts as started by auto-connect with no moves made; without that mark no move would
  // be offered at all.
  Access::setAutoRun(*model, true, 0);

  // What the failure reaction does with each answer: count the move, show it, go there; the new
  // location fails as unreachable in turn.
  std::vector<std::string> path;
  // Three rounds allow one failure more than there are moves, so a third move would show up in
  // `path`.
  for (int failure = 0; failure < 3; ++failure) {
    std::string failed = *model->selectedServerId();
    // The failed location is marked before the next one is asked for. In the second round a and b
    // both carry the mark, which leaves c although a has the lowest latency.
    Access::setUnreachable(*model, failed, rig.clock.wallNow());
    auto move = model->nextAutoMove(true);
    if (!move) break;
    path.push_back(move->to.id);
    EXPECT_EQ(move->moved.from, countryName("DE")) << "the first location that failed";
    EXPECT_EQ(move->moved.to, countryName(move->to.country));
    Access::setAutoRun(*model, true, Access::autoHops(*model) + 1);
    model->setAutoMoved(move->moved);
    model->setSelectedServerId(move->to.id);
  }
  EXPECT_EQ(path, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(Access::autoHops(*model), 2);
  // The text joins the first failure with the final location; France, the stop between them, is
  // not mentioned.
  std::string text = countryName("DE") + " could not be reached. Now connected: " + countryName("NL");
  EXPECT_EQ(model->autoMovedText(), text);
}

// Starts from a case where a move is due and takes away one condition at a time. The hop count is
// tried on both sides of its limit: 0 and 1 still allow a move, 2 does not.
TEST(AppModelAutoConnect, NoMoveWithoutAnUnreachableAutoRunOrAPlaceToGo) {
  struct Case {
    const char* name;
    bool unreachable = true;
    bool started = true;
    int hops = 0;
    bool turnedOff = false;
    bool othersOnline = true;
    bool moves = true;
  };
  const Case cases[] = {
      {.name = "a move is due"},
      {.name = "the second move", .hops = 1},
      {.name = "not unreachable", .unreachable = false, .moves = false},
      {.name = "not started by auto-connect", .started = false, .moves = false},
      {.name = "two moves made", .hops = 2, .moves = false},
      {.name = "turned off by hand", .turnedOff = true, .moves = false},
      {.name = "nowhere to go", .othersOnline = false, .moves = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    rig.defaults.set("user_turned_off", c.turnedOff);
    auto model = rig.make();
    // With b under maintenance, a is the only server online, and it is the one that failed. No
    // latency is set, so a move does not depend on measurements.
    model->setFleet({in("a", "DE"), in("b", "FR", c.othersOnline ? "online" : "maintenance")});
    model->setSelectedServerId(std::string("a"));
    Access::setAutoRun(*model, c.started, c.hops);
    auto move = model->nextAutoMove(c.unreachable);
    EXPECT_EQ(move.has_value(), c.moves);
    if (move) {
      EXPECT_EQ(move->to.id, "b");
    }
  }
}

TEST(AppModelAutoConnect, MovedTextIsNoneWithoutAMoveAndFillsEveryPlaceholder) {
  ModelRig rig;
  auto model = rig.make();
  EXPECT_EQ(model->autoMovedText(), std::nullopt);
  // The names are given ready for display, not as country codes, and the whole sentence is
  // compared so that an unfilled placeholder would show.
  model->setAutoMoved(AppModel::AutoMoved{"Lithuania", "Japan"});
  EXPECT_EQ(model->autoMovedText(), "Lithuania could not be reached. Now connected: Japan");
}

TEST(AppModelAutoConnect, TogglingAFavouriteTwiceLeavesTheSetAndSavesBothTimes) {
  ModelRig rig;
  // The stored list holds "a" twice on purpose: loading must fold it into one entry.
  rig.defaults.set("favourite_places", std::vector<std::string>{"a", "a", "b"});
  auto model = rig.make();
  EXPECT_EQ(model->favourites(), (AppModel::IdSet{"a", "b"}));
  model->toggleFavourite("c");
  // The first save already writes the folded list, with the new id added.
  EXPECT_EQ(rig.defaults.getStrings("favourite_places"), (std::vector<std::string>{"a", "b", "c"}));
  model->toggleFavourite("c");
  EXPECT_EQ(model->favourites(), (AppModel::IdSet{"a", "b"}));
  EXPECT_EQ(rig.defaults.getStrings("favourite_places"), (std::vector<std::string>{"a", "b"}));
  model->toggleFavourite("a");
  // One toggle removes "a" entirely; had the duplicate survived loading, a copy could remain here.
  EXPECT_EQ(rig.defaults.getStrings("favourite_places"), (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace appModelAutoConnectTest
}  // namespace wren::test
