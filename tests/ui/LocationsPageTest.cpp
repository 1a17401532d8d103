// The locations page's rules as tables: the search over names, codes and nicknames in several
// scripts, the fastest pick, the regions and sections, the grid's columns, how one card reads, and
// what a click does over models in the states the page draws.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "DesktopModelRig.h"
#include "ui/locations/LocationCards.h"
#include "ui/locations/LocationsLook.h"

namespace wren::ui {
namespace locationsPageTest {
namespace {

using Card = LocationCards::Card;
using Kind = TunnelState::Kind;

// Builds a card that is online, with no reason, no may-fail mark and whatever latency signal a new
// Card starts with. A test that needs another state sets those fields afterwards, as the
// StateTextMarkAndOfflineLook table does.
Card card(std::string id, std::string country, std::string flag, std::string city, bool selected = false) {
  Card c;
  c.id = std::move(id);
  c.country = std::move(country);
  c.flag = std::move(flag);
  c.city = std::move(city);
  c.online = true;
  c.selected = selected;
  return c;
}

// Reduces cards to their ids in the order given, so one comparison checks which cards came back
// and in what order, and a failure prints short ids.
std::vector<std::string> ids(const std::vector<Card>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.id);
  return out;
}

// The order of this list is part of the expectations: results of equal rank come back in it. lt-1
// is both selected and first, so the rule that the selected card leads moves nothing here. xx-1
// names its country in words and has no flag, and it lies in no region, which gives the sections a
// leftover card. The sections test also picks cards by index (0, 1 and 6), so a new card belongs
// at the end.
const std::vector<Card>& sampleCards() {
  static const std::vector<Card> cards = {
      card("lt-1", "LT", "🇱🇹", "Šiauliai", true),  card("de-1", "DE", "🇩🇪", "Frankfurt"),
      card("jp-1", "JP", "🇯🇵", "Tokyo"),             card("us-1", "US", "🇺🇸", "New York"),
      card("ae-1", "AE", "🇦🇪", "Dubai"),             card("gb-1", "GB", "🇬🇧", "London"),
      card("xx-1", "Atlantis", "", "Poseidonia"),
  };
  return cards;
}

// Each query runs over the same seven cards and its result is compared as an ordered list, so a
// surplus hit fails just like a missing one. Only blanks such as spaces and tabs count as no
// query; "-" and a line break are queries that find nothing.
TEST(LocationsSearch, FindsByNameCityCodeNicknameInAnyScriptAndCase) {
  struct Case {
    const char* query;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {"lt-1", "de-1", "jp-1", "us-1", "ae-1", "gb-1", "xx-1"}},
      {" \t ", {"lt-1", "de-1", "jp-1", "us-1", "ae-1", "gb-1", "xx-1"}},  // blanks filter nothing
      {"  Ger ", {"de-1"}},
      {"германия", {"de-1"}},          // the Russian name
      {"SIAULIAI", {"lt-1"}},          // accents and case folded
      {"šiau", {"lt-1"}},
      {"DE", {"de-1"}},                // a two-letter code finds its country
      {"Tokio", {"jp-1"}},             // one edit from the start of a word, from four characters on
      {"york", {"us-1"}},              // a word of the city
      {"uk", {"gb-1"}},                // a nickname
      {"-", {}},                       // punctuation names no place
      {"\n", {}},                      // a line break stays and matches nothing
      {"zzzz", {}},
      {"atlan", {"xx-1"}},             // a country named in words
  };
  for (const auto& c : cases) EXPECT_EQ(ids(LocationCards::search(sampleCards(), c.query)), c.want) << c.query;
}

TEST(LocationsSearch, ABetterMatchComesFirstAndTheSelectedCardLeads) {
  std::vector<Card> cards = {card("a", "FR", "🇫🇷", "Marseille"), card("b", "FR", "🇫🇷", "Lyon"),
                             card("c", "US", "🇺🇸", "Lyons Falls"), card("d", "DE", "🇩🇪", "Kaly")};
  // "ly": starts "Lyon" and "Lyons" (0), inside "Kaly" (1).
  EXPECT_EQ(ids(LocationCards::search(cards, "ly")), (std::vector<std::string>{"b", "c", "d"}));
  // Card d has the weakest match, so its jump to the front shows that selection outweighs match
  // quality. Behind it b and c keep the order their own ranks gave them.
  cards[3].selected = true;
  EXPECT_EQ(ids(LocationCards::search(cards, "ly")), (std::vector<std::string>{"d", "b", "c"}));
  // Without a query the selected card still comes first; the others keep their order.
  EXPECT_EQ(ids(LocationCards::search(cards, "")), (std::vector<std::string>{"d", "a", "b", "c"}));
}

// Makes a fleet entry whose name and host derive from the id. The defaults describe a server that
// is online, reachable and without an estimate, so a case spells out only what it changes. The id
// is copied, not moved, because three fields are filled from it.
FleetServer server(std::string id, std::string country, std::string status = "online", std::string reach = "ok",
                   std::optional<std::int64_t> est = std::nullopt) {
  FleetServer s;
  s.id = id;
  s.name = id;
  s.country = std::move(country);
  s.host = id + ".example.test";
  s.status = std::move(status);
  s.reach = std::move(reach);
  s.estMs = est;
  return s;
}

// Feeds the model a fleet, measured latencies and the set of ids whose measurement is stale, then
// compares the id that best() picks. No pick is expected as nullopt.
TEST(LocationsFastest, PicksTheFastestLeavingOutMayFailUnlessNothingElseRemains) {
  struct Case {
    const char* what;
    AppModel::Fleet fleet;
    AppModel::LatencyMap latency;
    AppModel::IdSet stale;
    std::optional<std::string> want;
  };
  // A fresh measurement and an estimate compete by their milliseconds: an estimate of 10 wins
  // against a measured 30, while an estimate of 50 loses to it. A stale value ranks below both
  // kinds, so even a stale 5 loses to an estimate of 900. may_fail outweighs speed as well: a
  // measured 5 on such a server loses to 90 on a good one. Being offline excludes a server
  // altogether, even when the only one left may fail and takes 900.
  const Case cases[] = {
      {"fresh beats estimate", {server("a", "DE", "online", "ok", 10), server("b", "FR")}, {{"b", 30}}, {}, "a"},
      {"a measurement beats a worse estimate", {server("a", "DE", "online", "ok", 50), server("b", "FR")}, {{"b", 30}}, {}, "b"},
      {"stale ranks behind an estimate", {server("a", "DE", "online", "ok", 900), server("b", "FR")}, {{"b", 5}}, {"b"}, "a"},
      {"may_fail is left out", {server("a", "DE", "online", "may_fail"), server("b", "FR")}, {{"a", 5}, {"b", 90}}, {}, "b"},
      {"all may_fail: picked among them", {server("a", "DE", "online", "may_fail"), server("b", "FR", "online", "may_fail")}, {{"a", 50}, {"b", 9}}, {}, "b"},
      {"offline never", {server("a", "DE", "maintenance"), server("b", "FR", "online", "may_fail")}, {{"a", 1}, {"b", 900}}, {}, "b"},
      {"every server offline", {server("a", "DE", "offline"), server("b", "FR", "maintenance")}, {}, {}, std::nullopt},
      {"equal ranks: the earlier", {server("a", "DE"), server("b", "FR")}, {}, {}, "a"},
  };
  // One rig serves every case, so each round sets all three inputs, empty ones included; otherwise
  // latencies or stale ids from the previous case would decide the next.
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  for (const auto& c : cases) {
    rig.model().setFleet(c.fleet);
    rig.model().setLatency(c.latency);
    rig.model().setLatencyStale(c.stale);
    const auto pick = LocationCards::best(rig.model());
    EXPECT_EQ(pick ? std::optional(pick->id) : std::nullopt, c.want) << c.what;
  }
  rig.scene(ModelScene::signedOut);
  EXPECT_EQ(LocationCards::best(rig.model()), std::nullopt);
}

TEST(LocationsSections, RegionsSectionsAndChips) {
  const auto all = sampleCards();
  const auto present = LocationCards::present(all);
  // The regions come in a fixed order, not in the order of the cards: Tokyo stands before New York
  // in the sample, yet the Americas precede Asia and Pacific. xx-1 adds no region.
  EXPECT_EQ(present, (std::vector<Region::Value>{Region::europe, Region::americas, Region::asiaPacific,
                                                 Region::middleEastAfrica}));
  struct Case {
    const char* what;
    const char* query;
    std::optional<Region::Value> chosen;
    std::vector<std::pair<std::string, std::vector<std::string>>> want;
  };
  // Without a query or a chosen region, each region gets a section and the leftover card goes
  // under "All locations". With a query everything found lands in that one section, whatever
  // region is chosen: " o " is trimmed to "o", which is in Tokyo, New York, London and Poseidonia.
  // An empty result gives no section at all, not an empty one.
  const Case cases[] = {
      {"every region, then the rest",
       "",
       std::nullopt,
       {{"Europe", {"lt-1", "de-1", "gb-1"}},
        {"Americas", {"us-1"}},
        {"Asia and Pacific", {"jp-1"}},
        {"Middle East and Africa", {"ae-1"}},
        {"All locations", {"xx-1"}}}},
      {"a chosen region alone", "", Region::asiaPacific, {{"Asia and Pacific", {"jp-1"}}}},
      {"a search ignores the region", " o ", Region::asiaPacific, {{"All locations", {"jp-1", "us-1", "gb-1", "xx-1"}}}},
      {"no match: no section", "-", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto cards = LocationCards::search(all, c.query);
    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    // groups gets the query as well as the cards already found by it, because the query decides
    // whether the chosen region counts.
    for (const auto& s : LocationCards::groups(cards, c.query, c.chosen, present)) got.emplace_back(s.title, ids(s.cards));
    EXPECT_EQ(got, c.want) << c.what;
  }
  // A chosen region no card lies in shows everything, with "All" selected.
  const std::vector<Card> europeOnly = {all[0], all[1], all[6]};
  const auto onlyEurope = LocationCards::present(europeOnly);
  EXPECT_EQ(onlyEurope, (std::vector<Region::Value>{Region::europe}));
  EXPECT_EQ(LocationCards::shownRegion(Region::americas, onlyEurope), std::nullopt);
  // The two sections are Europe with lt-1 and de-1, and "All locations" with xx-1. Had the
  // Americas stayed chosen, the page would be empty.
  EXPECT_EQ(LocationCards::groups(europeOnly, "", Region::americas, onlyEurope).size(), 2u);
  EXPECT_FALSE(LocationCards::showChips("", onlyEurope)) << "one region: no chips";
  // Blanks are no search, so the chips stay; "-" is one even though it finds nothing, so they go.
  EXPECT_TRUE(LocationCards::showChips("   ", present));
  EXPECT_FALSE(LocationCards::showChips("-", present));
}

// A column is added every 288: two from 568, three from 856. That fits columns of 280 with gaps of
// 8, as 2 * 280 + 8 = 568 and 3 * 280 + 2 * 8 = 856. 567.9 still gives one, so the width must not
// be rounded up first. Zero, negative and NaN widths give one column too; NaN needs its own care
// because converting it to an int is undefined.
TEST(LocationsGrid, ColumnsFollowTheWidth) {
  const std::pair<double, int> cases[] = {{0, 1}, {279, 1}, {560, 1}, {567.9, 1}, {568, 2}, {576, 2},
                                          {856, 3}, {1240, 4}, {-50, 1}, {std::nan(""), 1}};
  for (auto [w, n] : cases) EXPECT_EQ(LocationCards::columns(w), n) << w;
}

TEST(LocationCard, StateTextMarkAndOfflineLook) {
  using Mark = LocationCards::Mark;
  struct Case {
    const char* what;
    bool online;
    std::optional<std::string> reason;
    bool selected;
    bool mayFail;
    LatencySignal::State signal;
    std::string text;
    Mark mark;
    bool shownSelected;
    bool warns;
    double opacity;
  };
  const auto measured = LatencySignal::State::measured(40, false);
  const auto none = LatencySignal::State::none();
  // Being offline overrides the rest: a selected offline card shows neither the check nor the
  // selected look, and a known latency draws no bars. Among online cards the check replaces the
  // bars. An empty reason reads like a missing one, so the line is not left blank. The warning
  // follows either being offline or may-fail, while the opacity follows only being offline.
  const Case cases[] = {
      {"online", true, {}, false, false, measured, "Vilnius", Mark::bars, false, false, 1.0},
      {"stale measurement", true, {}, false, false, LatencySignal::State::measured(300, true), "Vilnius", Mark::bars, false, false, 1.0},
      {"estimate", true, {}, false, false, LatencySignal::State::estimated(90), "Vilnius", Mark::bars, false, false, 1.0},
      {"nothing known", true, {}, false, false, none, "Vilnius", Mark::none, false, false, 1.0},
      {"selected", true, {}, true, false, measured, "Vilnius", Mark::check, true, false, 1.0},
      {"selected, may fail", true, {}, true, true, none, "May not work on your network", Mark::check, true, true, 1.0},
      {"offline, no reason", false, {}, false, false, measured, "Back soon", Mark::backSoon, false, true, 0.72},
      {"offline, empty reason", false, std::string(), false, false, none, "Back soon", Mark::backSoon, false, true, 0.72},
      {"offline with a reason, selected", false, std::string("Under maintenance"), true, false, measured, "Under maintenance", Mark::backSoon, false, true, 0.72},
  };
  for (const auto& c : cases) {
    Card k = card("lt-1", "LT", "🇱🇹", "Vilnius", c.selected);
    // These come after card(), which makes every card online and would otherwise hide the offline
    // cases.
    k.online = c.online;
    k.reason = c.reason;
    k.mayFail = c.mayFail;
    k.signal = c.signal;
    EXPECT_EQ(LocationCards::stateText(k), c.text) << c.what;
    EXPECT_EQ(LocationCards::mark(k), c.mark) << c.what;
    EXPECT_EQ(LocationCards::shownSelected(k), c.shownSelected) << c.what;
    EXPECT_EQ(LocationCards::warns(k), c.warns) << c.what;
    EXPECT_EQ(LocationCards::opacity(k), c.opacity) << c.what;
  }
}

TEST(LocationsLook, CardsHeroAndEmptyTextFollowTheModel) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  LocationsLook look;
  // The look is attached once and stays attached through every scene below, so the later checks
  // also prove that it follows the model without being set up again.
  look.setAdapter(rig.adapter.get());
  // The sample: Vilnius selected and fastest, Chicago under maintenance.
  EXPECT_TRUE(look.heroHasPick());
  EXPECT_EQ(look.heroTitle(), QStringLiteral("Lithuania"));
  EXPECT_EQ(look.heroSubtitle(), QStringLiteral("Vilnius"));
  EXPECT_EQ(look.heroFlag(), QStringLiteral("LT"));
  EXPECT_FALSE(look.heroConnected());
  rig.rig.tunnel.setState(TunnelState::of(Kind::connecting));
  EXPECT_FALSE(look.heroConnected()) << "only connected shows the badge";
  rig.rig.tunnel.setState(TunnelState::of(Kind::connected));
  EXPECT_TRUE(look.heroConnected());
  EXPECT_TRUE(look.showPing());
  EXPECT_TRUE(look.emptyText().isEmpty());
  // sections() hands out plain lists and maps, so the keys read here ("title", "cards", "id",
  // "mark", "accessibleName") are a contract with whatever draws them; renaming one breaks the
  // reader at run time, not at compile time.
  const auto europe = look.sections().at(0).toMap();
  EXPECT_EQ(europe.value(QStringLiteral("title")).toString(), QStringLiteral("Europe"));
  const auto first = europe.value(QStringLiteral("cards")).toList().at(0).toMap();
  EXPECT_EQ(first.value(QStringLiteral("id")).toString(), QStringLiteral("lt-1"));
  EXPECT_EQ(first.value(QStringLiteral("mark")).toString(), QStringLiteral("check"));
  EXPECT_EQ(first.value(QStringLiteral("accessibleName")).toString(), QStringLiteral("Lithuania, Vilnius, selected"));

  // The message quotes the query without its leading spaces, and the search hides the chips even
  // with no card found.
  look.setQuery(QStringLiteral("  Atlantis"));
  EXPECT_EQ(look.emptyText(), QStringLiteral("No location matches “Atlantis”."));
  EXPECT_FALSE(look.showChips());
  look.setQuery(QStringLiteral("   "));
  EXPECT_TRUE(look.emptyText().isEmpty());

  rig.scene(ModelScene::signedOut);
  EXPECT_FALSE(look.heroHasPick());
  EXPECT_EQ(look.heroTitle(), QStringLiteral("Fastest location"));
  EXPECT_EQ(look.heroSubtitle(), QStringLiteral("Sign in to find a connection"));
  EXPECT_FALSE(look.showPing());
  // With the public locations gone as well, a signed-out model has no card to show, which is what
  // the next two texts need.
  rig.model().setPublicLocations({});
  rig.flush();
  look.setQuery({});
  EXPECT_EQ(look.emptyText(), QStringLiteral("No locations yet. They arrive with your account."));
  // Compare the three spaces above, which gave no text because there were cards to show. Here the
  // list is empty, and a query that is not empty, even if only blank, chooses the "no match" text
  // over the "no locations yet" one.
  look.setQuery(QStringLiteral(" "));
  EXPECT_EQ(look.emptyText(), QStringLiteral("No location matches “”.")) << "spaces alone leave an empty name";
  rig.scene(ModelScene::signedIn);
  // Signed in, the same empty list means the locations are still on their way, so the text differs
  // from the signed-out one.
  rig.model().setFleet({});
  rig.model().setPublicLocations({});
  rig.flush();
  look.setQuery({});
  EXPECT_EQ(look.emptyText(), QStringLiteral("Loading your locations…"));
  EXPECT_EQ(look.heroSubtitle(), QStringLiteral("Best available connection"));
}

// Each case clicks one id and then checks every possible effect, so an effect that should not
// happen fails the case as well.
TEST(LocationsLook, AClickOpensANoticeAsksForSignInSwitchesTabOrPicks) {
  struct Case {
    const char* what;
    ModelScene scene;
    const char* id;
    Kind tunnel;
    bool notice;
    bool signIn;
    bool toConnect;
    std::optional<std::string> selected;
    bool connects = false;  // the model's connect ran (it asks for the privacy disclosure first)
    bool switches = false;  // a switch of location while on
  };
  // de-1 shows the two ways to a new place. With the tunnel on, the selection moves to de-1 at
  // once and the detail line names the switch. With it off, the disclosure is up and the selection
  // is still lt-1. The signed-out case passes a country and city as its id, not a server's id.
  const Case cases[] = {
      {"offline server: the notice only", ModelScene::signedIn, "us-1", Kind::disconnected, true, false, false, "lt-1"},
      {"selected while on: the tab only", ModelScene::signedIn, "lt-1", Kind::connected, false, false, true, "lt-1"},
      {"selected while busy: the tab only", ModelScene::signedIn, "lt-1", Kind::connecting, false, false, true, "lt-1"},
      {"another while on: a switch", ModelScene::signedIn, "de-1", Kind::connected, false, false, true, "de-1", true, true},
      {"another while off: a connect", ModelScene::signedIn, "de-1", Kind::disconnected, false, false, true, "lt-1", true},
      {"signed out: sign in", ModelScene::signedOut, "Germany/Frankfurt", Kind::disconnected, false, true, false, std::nullopt},
      {"unknown id: nothing", ModelScene::signedIn, "zz-9", Kind::disconnected, false, false, false, "lt-1"},
  };
  for (const auto& c : cases) {
    // Every case gets its own rig, since a click can leave a notice, a pending action, another tab
    // or another selection behind.
    test::DesktopModelRig rig;
    rig.scene(c.scene);
    // Starting on the locations tab makes a move to the connect tab visible; a case that expects
    // no move would otherwise prove nothing.
    rig.model().setTab(AppModel::Tab::locations);
    rig.rig.tunnel.setState(TunnelState::of(c.tunnel));
    rig.flush();
    LocationsLook look;
    look.setAdapter(rig.adapter.get());
    look.open(QString::fromUtf8(c.id));
    rig.flush();
    EXPECT_EQ(rig.model().notice().has_value(), c.notice) << c.what;
    if (c.notice) {
      // The notice carries the country's full name and the server's own reason, not the id or the
      // code.
      EXPECT_EQ(rig.model().notice(), AppModel::Notice::locationDown("United States", "Under maintenance")) << c.what;
    }
    EXPECT_EQ(rig.model().pendingAction() == AppModel::PendingAction::signIn(), c.signIn) << c.what;
    EXPECT_EQ(rig.model().tab() == AppModel::Tab::connect, c.toConnect) << c.what;
    EXPECT_EQ(rig.model().selectedServerId(), c.selected) << c.what;
    EXPECT_EQ(rig.model().showDisclosure(), c.connects) << c.what;
    EXPECT_EQ(rig.model().connectDetail() == "Switching to Frankfurt", c.switches) << c.what;
  }
}

TEST(LocationsLook, ThePingButtonSyncsThenProbesAndComesBack) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  LocationsLook look;
  look.setAdapter(rig.adapter.get());
  QSignalSpy probing(&look, &LocationsLook::probingChanged);
  // Drops the calls made while the scene was set up, so the count at the end belongs to the clicks
  // alone.
  rig.rig.api.calls.clear();
  look.refreshPing();
  EXPECT_TRUE(look.probing());
  look.refreshPing();  // ignored while measuring
  rig.flush();
  EXPECT_FALSE(look.probing());
  // One change when measuring starts and one when it ends. The second click adds none, so a third
  // signal would mean it had started another round.
  EXPECT_EQ(probing.count(), 2);
  EXPECT_EQ(std::count(rig.rig.api.calls.begin(), rig.rig.api.calls.end(), "fleet"), 1)
      << "one forced sync for two clicks";
}

}  // namespace
}  // namespace locationsPageTest
}  // namespace wren::ui
