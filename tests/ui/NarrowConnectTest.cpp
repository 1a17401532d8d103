// The narrow connect screen's rules: arrangement by size, hero size, texts, the location card and the
// server tile, the IP badge, and the quick-location chips with their frozen order.
#include <gtest/gtest.h>

#include <limits>

#include "DesktopModelRig.h"
#include "core/format/ByteFormat.h"
#include "ui/narrow/NarrowConnect.h"
#include "ui/narrow/NarrowConnectLook.h"

namespace wren::ui {
namespace narrowConnectTest {
namespace {

using NC = NarrowConnect;
using Kind = TunnelState::Kind;

// An empty name falls back to the id, so a test that needs a server with no name must clear the
// field afterwards. Leaving est out leaves estMs empty, which is how the ranking tests make a
// server with no estimate.
FleetServer server(std::string id, std::string status = "online", std::optional<std::int64_t> est = {},
                   std::string name = "") {
  FleetServer s;
  s.id = id;
  s.name = name.empty() ? id : name;
  s.country = "DE";
  s.flag = "";
  s.status = std::move(status);
  s.estMs = est;
  return s;
}

// Reduces a list to its ids, so that one comparison checks both which servers are present and
// their order.
std::vector<std::string> ids(const std::vector<FleetServer>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.id);
  return out;
}

TEST(NarrowConnectTest, ArrangementBySizeAndText) {
  struct Case {
    double width;
    bool large;
    NC::Layout want;
    double header;
  };
  // The pairs sit on either side of each threshold: 599 is phone, 600 and 619 are regular, 620 is
  // wide. Large text gives regular at both 320 and 2000. The header is the width less 16 in the
  // phone and regular rows, held to 820 at 2000, while a wide one takes the full 620 and stops at
  // 1040.
  const Case cases[] = {
      {599, false, NC::Layout::phone, 583},    {600, false, NC::Layout::regular, 584},
      {619, false, NC::Layout::regular, 603},  {620, false, NC::Layout::wide, 620},
      {1400, false, NC::Layout::wide, 1040},   {2000, true, NC::Layout::regular, 820},
      {320, true, NC::Layout::regular, 304},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(NC::layout(c.width, c.large), c.want);
    EXPECT_DOUBLE_EQ(NC::headerWidth(c.width, c.large), c.header);
  }
}

TEST(NarrowConnectTest, HeroSize) {
  struct Case {
    const char* name;
    double h;
    bool tablet, wide;
    double w;
    bool large;
    bool compact;
    double diameter;
  };
  // Large text turns the 844-high phone compact but leaves its diameter at 260.8, so the two
  // results are decided separately. The tablet and wide rows stay uncompact even with large text.
  // A width of 0 stands for a width not known yet, and the diameter is then held to 240.
  const Case cases[] = {
      {"phone 390 x 844", 844, false, false, 390, false, false, 260.8},
      {"phone, large text", 844, false, false, 390, true, true, 260.8},
      {"short phone", 600, false, false, 390, false, true, 210},
      {"tiny: the floor", 400, false, false, 390, false, true, 184},
      {"no width: capped at 240", 844, false, false, 0, false, false, 240},
      {"tablet", 1000, true, false, 0, true, false, 220},
      {"tablet floor", 700, true, false, 0, false, false, 208},
      {"wide at 700", 700, false, true, 0, true, false, 220},
      {"wide cap", 2000, false, true, 0, false, false, 260},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hero = NC::hero(c.h, c.tablet, c.wide, c.w, c.large);
    EXPECT_EQ(hero.compact, c.compact);
    // The diameter is floating-point arithmetic and 260.8 has no exact binary form, so the
    // comparison allows a tiny difference.
    EXPECT_NEAR(hero.diameter, c.diameter, 1e-9);
  }
}

TEST(NarrowConnectTest, AddressAndTitles) {
  struct Case {
    TunnelState shown;
    std::optional<std::string> ip;
    std::string want;
  };
  // While connecting or reasserting, an address already held is not shown, since it may be about
  // to change. After a failure a held address is shown, and "Unavailable" appears only when there
  // is none. Disconnected without an address still reads "Checking…".
  const Case cases[] = {
      {TunnelState::of(Kind::connecting), "203.0.113.9", "Checking…"},
      {TunnelState::of(Kind::reasserting), "203.0.113.9", "Checking…"},
      {TunnelState::of(Kind::connected), "203.0.113.9", "203.0.113.9"},
      {TunnelState::of(Kind::connected), std::nullopt, "Checking…"},
      {TunnelState::of(Kind::disconnected), std::nullopt, "Checking…"},
      {TunnelState::failed("x", false), std::nullopt, "Unavailable"},
      {TunnelState::of(Kind::disconnecting), std::nullopt, "Unavailable"},
      {TunnelState::failed("x", false), "198.51.100.1", "198.51.100.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(NC::currentAddress(c.shown, c.ip), c.want);
  EXPECT_TRUE(NC::ipIsNew(TunnelState::of(Kind::reasserting)));
  EXPECT_FALSE(NC::ipIsNew(TunnelState::of(Kind::disconnecting)));
  // The flag is not enough by itself: the same true gives false when disconnected and true when
  // connected.
  EXPECT_FALSE(NC::paused(TunnelState::of(Kind::disconnected), true));
  EXPECT_TRUE(NC::paused(TunnelState::of(Kind::connected), true));

  ConnectStatus::Facts f;
  f.shown = TunnelState::of(Kind::connected);
  f.signedIn = true;
  // The first flag wins over the others and gives "Paused". Either of the remaining two is enough
  // to shorten "You’re protected" to "Protected".
  EXPECT_EQ(NC::title(f, true, true, false), "Paused");
  EXPECT_EQ(NC::title(f, false, true, false), "Protected");
  EXPECT_EQ(NC::title(f, false, false, true), "Protected");
  EXPECT_EQ(NC::title(f, false, false, false), "You’re protected");

  // Wraps the text in angle brackets instead of changing its case, so the expected strings show
  // exactly which pieces went through the callback and where each began and ended.
  auto upper = [](std::string_view s) { return "<" + std::string(s) + ">"; };
  struct Detail {
    const char* name;
    ConnectStatus::Facts f;
    std::string want;
  };
  // Sets only the three facts that most rows vary. The sign-in step, the paused text and the
  // fallback server keep their defaults and are filled in below for the rows that need them.
  auto facts = [](TunnelState s, bool in, bool config) {
    ConnectStatus::Facts x;
    x.shown = std::move(s);
    x.signedIn = in;
    x.hasConfig = config;
    return x;
  };
  // Without the step these facts would read "Tap Connect to sign in", as the signed-out row shows,
  // so this row proves that a running step takes precedence.
  ConnectStatus::Facts step = facts(TunnelState::of(Kind::disconnected), false, false);
  step.signInStep = "Signing in";
  ConnectStatus::Facts pausedConnected = facts(TunnelState::of(Kind::connected), true, true);
  pausedConnected.pausedText = "Paused until 10:00";
  ConnectStatus::Facts fallback = facts(TunnelState::failed("Unreachable", true), true, true);
  // Differs from the row without a fallback by this field alone. With it the advice about another
  // network is dropped and the message comes back without passing through the callback.
  fallback.fallbackServer = server("s2");
  const Detail details[] = {
      {"signed in with a plan", facts(TunnelState::of(Kind::disconnected), true, true), ""},
      {"signed in without a plan", facts(TunnelState::of(Kind::disconnected), true, false), "Tap Connect to finish setup"},
      {"signed out", facts(TunnelState::of(Kind::disconnected), false, false), "Tap Connect to sign in"},
      {"sign-in step", step, "Just a moment"},
      {"connecting", facts(TunnelState::of(Kind::connecting), true, true), "Connecting securely…"},
      {"paused text while connected", pausedConnected, "Paused until 10:00"},
      {"unreachable, no fallback", facts(TunnelState::failed("Unreachable", true), true, true),
       "<Unreachable> <Try Wi‑Fi or mobile data instead.>"},
      {"unreachable with a fallback", fallback, "Unreachable"},
      {"failed with no message", facts(TunnelState::failed("", false), true, true), ""},
      {"disconnecting", facts(TunnelState::of(Kind::disconnecting), true, true), ""},
  };
  for (const auto& d : details) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(NC::detail(d.f, upper), d.want);
  }
}

TEST(NarrowConnectTest, TileAndCard) {
  FleetServer berlin = server("s1", "online", {}, "Berlin");
  FleetServer down = server("s2", "maintenance", {}, "Munich");
  struct Case {
    const char* name;
    NC::PlaceFacts f;
    NC::Speed tileSpeed;
    double tileFill;
    bool amber;
    std::string tileSub;
    std::string cardSub;
  };
  // Takes both the measured ping and the probed grade, so a row can supply the two together and
  // show which one the tile uses in that state.
  auto f = [](std::optional<FleetServer> s, Kind k, std::optional<std::int64_t> ping,
              std::optional<LatencyGrade> grade = std::nullopt) {
    NC::PlaceFacts x;
    x.server = std::move(s);
    x.shown = TunnelState::of(k);
    x.pingMs = ping;
    x.grade = grade;
    return x;
  };
  // Connected, the fill follows the ping: 1.0 up to 79 ms, 0.66 from 80 to 159, then 0.33 with
  // amber from 160. Disconnected, the grade decides instead: a ping of 40 is ignored, fair gives
  // bars at 0.66, and the card shows no milliseconds. A server under maintenance shows no speed
  // even with a ping of 30.
  const Case cases[] = {
      {"79 ms", f(berlin, Kind::connected, 79), NC::Speed::ping, 1.0, false, "Berlin", "Berlin · 79 ms"},
      {"80 ms", f(berlin, Kind::connected, 80), NC::Speed::ping, 0.66, false, "Berlin", "Berlin · 80 ms"},
      {"159 ms", f(berlin, Kind::connected, 159), NC::Speed::ping, 0.66, false, "Berlin", "Berlin · 159 ms"},
      {"160 ms", f(berlin, Kind::connected, 160), NC::Speed::ping, 0.33, true, "Berlin", "Berlin · 160 ms"},
      {"connected, no ping yet: no fallback to the probe", f(berlin, Kind::connected, std::nullopt, LatencyGrade::good),
       NC::Speed::none, 0, false, "Berlin", "Berlin"},
      {"off: probed grade", f(berlin, Kind::disconnected, 40, LatencyGrade::fair), NC::Speed::bars, 0.66, false,
       "Berlin", "Berlin"},
      {"off: unknown grade", f(berlin, Kind::disconnected, std::nullopt, LatencyGrade::unknown), NC::Speed::none, 0,
       false, "Berlin", "Berlin"},
      {"down and connected", f(down, Kind::connected, 30), NC::Speed::none, 0, false, "Under maintenance",
       "Under maintenance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = NC::tile(c.f);
    EXPECT_EQ(t.speed, c.tileSpeed);
    EXPECT_DOUBLE_EQ(t.fill, c.tileFill);
    EXPECT_EQ(t.amber, c.amber);
    EXPECT_EQ(t.subtitle, c.tileSub);
    // The expected down flag is derived from the expected subtitle, so a new row for another kind
    // of outage would need its own text added here.
    EXPECT_EQ(t.down, c.tileSub == "Under maintenance");
    EXPECT_EQ(NC::card(c.f).subtitle, c.cardSub);
  }
  // The name is cleared after building because server() would replace an empty one with the id.
  // The card must then show "79 ms" alone, with no leading separator.
  NC::PlaceFacts nameless = f(server("s3", "online", {}, "x"), Kind::connected, 79);
  nameless.server->name = "";
  EXPECT_EQ(NC::card(nameless).subtitle, "79 ms");

  // With no server the tile asks for a choice, and its subtitle stays empty until a first public
  // location is there to name.
  NC::PlaceFacts none = f(std::nullopt, Kind::disconnected, std::nullopt);
  EXPECT_EQ(NC::tile(none).title, "Choose a location");
  EXPECT_EQ(NC::tile(none).subtitle, "");
  none.firstPublic = PublicLocation{"Frankfurt", "DE", "", "online"};
  EXPECT_EQ(NC::tile(none).subtitle, "Frankfurt");
  EXPECT_EQ(NC::card(none).speed, NC::Speed::none);

  // These fields are C strings, so EXPECT_STREQ compares their characters where EXPECT_EQ would
  // compare pointers.
  EXPECT_STREQ(NC::ipBadge(true).icon, "lock");
  EXPECT_STREQ(NC::ipBadge(true).ink, "mint");
  EXPECT_STREQ(NC::ipBadge(false).icon, "tabLocations");
  EXPECT_STREQ(NC::ipBadge(false).ink, "textDim");
}

TEST(NarrowConnectTest, ChipOrderRanks) {
  struct Case {
    const char* name;
    std::vector<FleetServer> fleet;
    std::optional<std::string> selected;
    LatencyRank::LatencyMap latency;
    LatencyRank::StaleSet stale;
    std::vector<std::string> want;
    bool allRanked;
  };
  // A rank can come from the server's own estimate or from the latency map. A stale entry sorts
  // behind a fresh one but still counts as ranked, so allRanked stays true. Servers with neither
  // value go last and make it false. Leaving out the selected server can empty the list, and an
  // empty list counts as fully ranked.
  const Case cases[] = {
      {"online first, even with the best rank", {server("a", "offline", 5), server("b", "online", 90)}, {}, {}, {},
       {"b", "a"}, true},
      {"ties keep fleet order", {server("a", "online", 50), server("b", "online", 50), server("c", "online", 10)},
       {}, {}, {}, {"c", "a", "b"}, true},
      {"a fresh 900 beats a stale 40", {server("a"), server("b")}, {}, {{"a", 40}, {"b", 900}}, {"a"}, {"b", "a"}, true},
      {"unranked last, in fleet order", {server("a"), server("b", "online", 70), server("c")}, {}, {}, {},
       {"b", "a", "c"}, false},
      {"the selected server is left out", {server("a", "online", 10), server("b", "online", 20)}, "a", {}, {}, {"b"},
       true},
      {"only the selected server", {server("a")}, "a", {}, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = NarrowChipStrip::rank(c.fleet, c.selected, c.latency, c.stale);
    EXPECT_EQ(ids(r.sorted), c.want);
    EXPECT_EQ(r.allRanked, c.allRanked);
  }
}

TEST(NarrowConnectTest, ChipOrderFreezesForTheSelection) {
  std::vector<FleetServer> fleet = {server("sel"), server("a"), server("b"), server("c")};
  LatencyRank::LatencyMap latency = {{"a", 30}, {"b", 20}};
  NarrowChipStrip strip;
  // Keeps the calls in the order the strip needs: rank, then settle, then chips, with the same
  // ranking given to both. The selected server is looked up in the current fleet, because chips
  // takes the whole server and not just its id.
  auto build = [&](std::optional<std::string> sel) {
    auto ranking = NarrowChipStrip::rank(fleet, sel, latency, {});
    strip.settle(sel, ranking);
    std::optional<FleetServer> selected;
    for (const auto& s : fleet)
      if (sel && s.id == *sel) selected = s;
    return ids(strip.chips(selected, ranking));
  };
  // With b at 20 and a at 30 the order is already b, a, c, but it is not frozen while c has no
  // rank. The selected server has no latency either, yet does not hold the freeze back, since
  // ranking leaves it out.
  EXPECT_EQ(build("sel"), (std::vector<std::string>{"sel", "b", "a", "c"}));
  EXPECT_FALSE(strip.order()) << "c has no rank yet";
  latency["c"] = 100;
  EXPECT_EQ(build("sel"), (std::vector<std::string>{"sel", "b", "a", "c"}));
  ASSERT_TRUE(strip.order());
  // Ranked afresh, the list would now be c at 1, new at 2, a at 5 and b at 20. The frozen order
  // must keep b, a, c and put the newcomer at the end despite its good estimate.
  latency["c"] = 1;  // an improvement keeps its place while frozen
  latency["a"] = 5;
  fleet.push_back(server("new", "online", 2));
  EXPECT_EQ(build("sel"), (std::vector<std::string>{"sel", "b", "a", "c", "new"}));
  fleet.erase(fleet.begin() + 1);  // "a" leaves
  EXPECT_EQ(build("sel"), (std::vector<std::string>{"sel", "b", "c", "new"}));
  // With b selected, c at 1 and new at 2 lead, and sel comes last because it has no latency.
  EXPECT_EQ(build("b"), (std::vector<std::string>{"b", "c", "new", "sel"})) << "a new selection ranks afresh";
  strip.reset();
  // Zero counts as a measured latency, not a missing one, so sel moves from last place to the
  // front of the ranked chips.
  latency["sel"] = 0;
  EXPECT_EQ(build("b"), (std::vector<std::string>{"b", "sel", "c", "new"})) << "coming back ranks afresh";
}

TEST(NarrowConnectTest, ChipTaps) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  FleetServer down = server("down", "maintenance");
  rig.model().setFleet({server("s1"), server("s2"), down});
  rig.model().setSelectedServerId("s1");
  rig.flush();
  NarrowConnectLook look;
  look.setAdapter(rig.adapter.get());
  look.setStripShown(true);
  // An assertion that stops the test, because the lines below index into the list and would read
  // past its end if it were shorter.
  ASSERT_EQ(look.chips().size(), 3);
  EXPECT_TRUE(look.chips()[0].toMap()[QStringLiteral("current")].toBool());
  EXPECT_EQ(look.chips()[2].toMap()[QStringLiteral("id")].toString(), QStringLiteral("down"));

  // Neither tap may move the selection: s1 is already selected, and the server under maintenance
  // raises a notice instead. The notice is checked once, after both.
  look.chipTapped(QStringLiteral("s1"));
  look.chipTapped(QStringLiteral("down"));
  rig.flush();
  ASSERT_TRUE(rig.model().notice());
  EXPECT_EQ(rig.model().selectedServerId(), std::optional<std::string>("s1"));
  // Cleared so that the next tap starts without the notice left by the previous ones.
  rig.model().setNotice(std::nullopt);
  look.chipTapped(QStringLiteral("s2"));
  rig.flush();
  EXPECT_EQ(rig.model().selectedServerId(), std::optional<std::string>("s2"));
  // The newly selected server takes the first place in the strip.
  EXPECT_EQ(look.chips()[0].toMap()[QStringLiteral("id")].toString(), QStringLiteral("s2"));

  look.openLocations();
  EXPECT_EQ(rig.model().tab(), AppModel::Tab::locations);
}

TEST(NarrowConnectTest, SessionLine) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  auto& tunnel = rig.rig.tunnel;
  // More than four days checks that hours run past 24 without turning into days. The extra five
  // seconds leave room for a slow run: the prefix "100:00:0" matches from 100:00:05 up to
  // 100:00:09.
  tunnel.since = std::chrono::system_clock::now() - std::chrono::hours(100) - std::chrono::seconds(5);
  tunnel.setState(TunnelState::of(Kind::connected));
  rig.flush();
  NarrowConnectLook look;
  look.setAdapter(rig.adapter.get());
  ASSERT_TRUE(look.sessionAvailable());
  EXPECT_TRUE(look.elapsed().startsWith(QStringLiteral("100:00:0"))) << look.elapsed().toStdString();
  // Until the counters have been read the line shows a dash, even though the tunnel is connected.
  EXPECT_EQ(look.down(), QStringLiteral("—"));

  // The first counter is expected in down() and the second in up(). Using different values catches
  // a swap.
  tunnel.counters = ModelTunnel::Counters{0, 2048};
  look.setSessionShown(true);
  rig.flush();
  EXPECT_EQ(tunnel.counterReads, 1);
  EXPECT_EQ(look.down(), QString::fromStdString(formatBytes(0))) << "zero is a count, not a missing answer";
  EXPECT_EQ(look.up(), QString::fromStdString(formatBytes(2048)));

  // Hiding the line drops the counts at once, before the flush, so old figures cannot reappear as
  // current when it is shown again.
  look.setSessionShown(false);
  EXPECT_EQ(look.down(), QStringLiteral("—"));
  rig.flush();
  EXPECT_EQ(tunnel.counterReads, 1) << "a hidden line asks nothing";

  // The tunnel state is still connected here, so the pause alone must take the session line away.
  rig.model().setPausedUntil(std::chrono::system_clock::now() + std::chrono::minutes(5));
  rig.flush();
  EXPECT_FALSE(look.sessionAvailable()) << "no session line while paused";
}

}  // namespace
}  // namespace narrowConnectTest
}  // namespace wren::ui
