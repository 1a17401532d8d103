// The narrow locations list: rows from the fleet or the public list, regions, filter and search,
// favourites under a stable identity (with the former keys mapped), sections, pill fading, row texts.
#include <gtest/gtest.h>

#include <QVariantMap>

#include "DesktopModelRig.h"
#include "core/geo/CountryName.h"
#include "ui/narrow/NarrowLocations.h"
#include "ui/narrow/NarrowLocationsLook.h"

namespace wren::ui {
namespace narrowLocationsTest {
namespace {

using Loc = NarrowLocations;

// City and country fall back to the id, so tests about grouping can name a row by id and region
// alone. Online is always true here, so a test about outages must change the field itself.
NarrowRow row(std::string id, Region::Value region, std::string city = "", bool selected = false,
              std::string country = "") {
  NarrowRow r;
  r.id = std::move(id);
  r.region = region;
  r.city = city.empty() ? r.id : city;
  r.country = country.empty() ? r.id : country;
  r.online = true;
  r.selected = selected;
  return r;
}

std::vector<std::string> ids(const std::vector<NarrowRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// "Title: a b c | Title2: d" for a list of sections.
std::string shape(const std::vector<NarrowSection>& sections) {
  std::string out;
  for (const auto& s : sections) {
    if (!out.empty()) out += " | ";
    out += s.title;
    // The action is put in brackets after the title, so a missing or unexpected one shows up in
    // the same string comparison as the rows.
    if (s.action) out += " [" + *s.action + "]";
    out += ":";
    for (const auto& r : s.rows) out += " " + r.id;
  }
  return out;
}

// Status and reach are separate arguments because the row rules read them separately: "may_fail"
// counts as a warning in reach but not in status.
FleetServer server(std::string id, std::string country, std::string name, std::string status = "online",
                   std::string reach = "ok") {
  FleetServer s;
  s.id = std::move(id);
  s.country = std::move(country);
  s.name = std::move(name);
  s.flag = "";
  s.status = std::move(status);
  s.reach = std::move(reach);
  return s;
}

// Takes the country first, as server() does, while PublicLocation itself begins with the name. The
// swap happens here, so callers must keep to the helper's order.
PublicLocation place(std::string country, std::string name, std::string status) {
  return {std::move(name), std::move(country), "", std::move(status)};
}

TEST(NarrowLocationsTest, RowsComeFromTheFleetOrThePublicList) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  // The statuses probe what counts as online in the public list: "online" and "busy" do, "up" does
  // not, and "Online" does not either because case matters here, unlike in the fleet.
  rig.model().setPublicLocations({place("DE", "Frankfurt", "online"), place("FR", "Paris", "Online"),
                                  place("NL", "Amsterdam", "busy"), place("US", "Miami", "up")});
  // The public list is used only while the fleet is empty, so the fleet is cleared before the rows
  // are read.
  rig.model().setFleet({});
  rig.flush();
  auto pub = Loc::all(rig.model());
  // A public location has no server id, so its row is identified by country and name, as in
  // "DE/Frankfurt". The assertion also fixes the count before the loop indexes online[].
  ASSERT_EQ(ids(pub), (std::vector<std::string>{"DE/Frankfurt", "FR/Paris", "NL/Amsterdam", "US/Miami"}));
  const bool online[] = {true, false, true, false};
  for (std::size_t i = 0; i < pub.size(); ++i) {
    SCOPED_TRACE(pub[i].id);
    EXPECT_EQ(pub[i].online, online[i]);
    EXPECT_FALSE(pub[i].selected);
    EXPECT_FALSE(pub[i].latency);
    EXPECT_FALSE(pub[i].reason);
    EXPECT_EQ(pub[i].signal, LatencySignal::State::none());
  }
  EXPECT_EQ(pub[0].region, Region::europe);
  EXPECT_EQ(pub[3].region, Region::americas);

  // Filling the fleet replaces the public rows altogether, although the public list is still set.
  // The third server carries "may_fail" as its status to show that this does not set the warning.
  rig.model().setFleet({server("s1", "DE", "Berlin", "Online"), server("s2", "FR", "Paris", "online", "may_fail"),
                        server("s3", "US", "Miami", "may_fail"), server("s4", "JP", "Tokyo", "offline")});
  rig.model().setSelectedServerId("s2");
  rig.flush();
  auto fleet = Loc::all(rig.model());
  ASSERT_EQ(ids(fleet), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
  EXPECT_TRUE(fleet[0].online) << "the fleet's status is compared without regard to case";
  EXPECT_TRUE(fleet[1].mayFail);
  EXPECT_TRUE(fleet[1].selected);
  EXPECT_FALSE(fleet[2].mayFail) << "only the reach field says may_fail";
  EXPECT_FALSE(fleet[3].online);
  EXPECT_TRUE(fleet[3].reason);
  EXPECT_EQ(fleet[3].region, Region::asiaPacific);
}

TEST(NarrowLocationsTest, RegionsFilterAndSearch) {
  // The selected row sits in the middle, so moving it to the front is visible, and two rows share
  // Germany, so a search by country must find both.
  const std::vector<NarrowRow> all = {
      row("DE", Region::europe, "Berlin", false, "DE"), row("US", Region::americas, "Miami", false, "US"),
      row("AT", Region::europe, "Vienna", true, "AT"),  row("XX", Region::other, "Nowhere", false, "XX"),
      row("DE2", Region::europe, "Frankfurt", false, "DE")};
  // Three European rows give one region, and the row in Region::other gives none. A list holding
  // only such rows therefore offers no regions at all.
  EXPECT_EQ(Loc::regions(all), (std::vector<Region::Value>{Region::europe, Region::americas}));
  EXPECT_TRUE(Loc::regions(std::vector<NarrowRow>{row("XX", Region::other)}).empty());

  struct Case {
    const char* name;
    std::string query;
    std::optional<Region::Value> region;
    std::vector<std::string> want;
  };
  // The query is trimmed and compared without regard to case, so "  MIAMI " finds Miami and blanks
  // alone find everything. "germany" matches rows that hold only the code DE, so the country's
  // name is searched too. Asia Pacific has no rows here, and choosing it leaves the list whole
  // instead of emptying it.
  const Case cases[] = {
      {"everything, selected first", "", std::nullopt, {"AT", "DE", "US", "XX", "DE2"}},
      {"spaces and tabs are no search", " \t ", std::nullopt, {"AT", "DE", "US", "XX", "DE2"}},
      {"region", "", Region::europe, {"AT", "DE", "DE2"}},
      {"region not offered filters nothing", "", Region::asiaPacific, {"AT", "DE", "US", "XX", "DE2"}},
      {"city", "  MIAMI ", std::nullopt, {"US"}},
      {"country name", "germany", std::nullopt, {"DE", "DE2"}},
      {"search inside a region", "fra", Region::europe, {"DE2"}},
      {"no match", "zzzz", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(Loc::rows(all, c.query, c.region)), c.want);
  }
}

TEST(NarrowLocationsTest, Sections) {
  // The third row belongs to no named region, so it shows where leftovers go when the list is
  // split.
  const std::vector<NarrowRow> twoRegions = {row("a", Region::europe), row("b", Region::americas),
                                             row("c", Region::other), row("d", Region::europe)};
  const std::vector<Region::Value> both = {Region::europe, Region::americas};
  const std::vector<NarrowRow> oneRegion = {row("a", Region::europe), row("c", Region::other)};
  const std::vector<Region::Value> europe = {Region::europe};
  struct Case {
    const char* name;
    const std::vector<NarrowRow>* rows;
    const std::vector<Region::Value>* regions;
    bool signedIn;
    std::string query;
    std::optional<Region::Value> region;
    std::set<std::string> favourites;
    std::string want;
  };
  // A single region is not split: everything goes under "All locations", with Refresh only when
  // signed in, and favourites are ignored when signed out. With two regions a favourite leaves its
  // region's section, and when c is one, the leftover section disappears. The unknown key "gone"
  // adds nothing. A query of one space still hides favourites, although the same blank query
  // filters no rows.
  const Case cases[] = {
      {"one region, signed in", &oneRegion, &europe, true, "", std::nullopt, {}, "All locations [Refresh]: a c"},
      {"one region, signed out", &oneRegion, &europe, false, "", std::nullopt, {"a"}, "All locations: a c"},
      {"by region, rest last", &twoRegions, &both, true, "", std::nullopt, {},
       "Europe: a d | Americas: b | All locations: c"},
      {"favourites first, listed once", &twoRegions, &both, true, "", std::nullopt, {"d", "c", "gone"},
       "Favourites: c d | Europe: a | Americas: b"},
      {"a query hides favourites", &twoRegions, &both, true, " ", std::nullopt, {"d"},
       "Europe: a d | Americas: b | All locations: c"},
      {"a region hides favourites", &twoRegions, &both, true, "", Region::asiaPacific, {"d"},
       "Europe: a d | Americas: b | All locations: c"},
      {"empty sections are left out", &oneRegion, &europe, true, "", std::nullopt, {"a", "c"}, "Favourites: a c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(Loc::sections(*c.rows, *c.regions, c.signedIn, c.query, c.region, c.favourites)), c.want);
  }
}

TEST(NarrowLocationsTest, FavouritesSavedUnderTheFormerKeyAreMappedOnce) {
  // The first two rows have the same country and city, so one former key stands for both. The last
  // holds a country name where the others hold a code, and its id has the country/name form of a
  // public row.
  std::vector<NarrowRow> all = {row("s1", Region::europe, "Berlin", false, "DE"),
                                row("s2", Region::europe, "Berlin", false, "DE"),
                                row("s3", Region::americas, "Miami", false, "US"),
                                row("Germany/Bonn", Region::europe, "Bonn", false, "Germany")};
  // Former keys contain the country's name in the language they were saved in, so each locale
  // listed here has to be tried when matching them.
  const std::vector<std::string> locales = {"en", "ru"};
  const std::string germanyRu = countryName("DE", "ru");
  // Makes sure Russian names really differ from English ones. If they were the same, the Miami key
  // below would match through "en" and the second locale would go untested.
  ASSERT_NE(germanyRu, "Germany");
  // Five keys become six: "Germany|Berlin" turns into s1 and s2, the Russian Miami key into s3,
  // and "Germany|Bonn" into that row's id. "France|Paris" and s9 match no row and stay as they
  // are.
  const std::set<std::string> stored = {"Germany|Berlin", countryName("US", "ru") + "|Miami", "Germany|Bonn",
                                        "France|Paris", "s9"};
  auto mapped = Loc::mappedFavourites(stored, all, locales);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(*mapped, (std::set<std::string>{"s1", "s2", "s3", "Germany/Bonn", "France|Paris", "s9"}))
      << "rows that shared a key both keep it; a place not listed now keeps its key for later";
  // An empty result means there is nothing to change, which differs from an empty set, a result
  // that would clear the favourites.
  EXPECT_FALSE(Loc::mappedFavourites(*mapped, all, locales)) << "a second pass changes nothing";
  EXPECT_FALSE(Loc::mappedFavourites({"s1", "s3"}, all, locales));
}

TEST(NarrowLocationsTest, PillsFadeAtTheFarEdge) {
  using F = NarrowPillFrame;
  struct Start {
    const char* name;
    std::vector<F> frames;
    double width;
    std::optional<bool> want;
  };
  // The start is the side where the pills' outer edge lies nearer to the edge of the view,
  // measured as a distance in either direction. Frames from 16 to 400 in a width of 300 are 16 off
  // on the left and 100 off on the right, so they start left. From -100 to 284 the distances are
  // 100 and 16, so they start right. Equal distances count as left.
  const Start starts[] = {
      {"no width yet", {{"all", 16, 60}}, 0, std::nullopt},
      {"no pills yet", {}, 300, std::nullopt},
      {"fits, left to right", {{"all", 16, 60}, {"europe", 68, 150}}, 300, true},
      {"overflows to the right", {{"all", 16, 60}, {"europe", 68, 400}}, 300, true},
      {"right to left", {{"all", -100, 284}}, 300, false},
      {"tie is the left", {{"all", 10, 290}}, 300, true},
  };
  for (const auto& c : starts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Loc::pillsStartLeft(c.frames, c.width), c.want);
  }
  struct Cut {
    const char* name;
    std::optional<F> frame;
    double width;
    std::optional<bool> startLeft;
    bool want;
  };
  // Only the edge opposite the start is tested, so a pill at -40 is cut when the list starts on
  // the right and ignored when it starts on the left. Up to half a point past the edge is
  // tolerated: 300.5 and -0.5 both pass. An unknown start, frame or width gives false.
  const Cut cuts[] = {
      {"undecided", F{"x", 250, 320}, 300, std::nullopt, false},
      {"unmeasured pill", std::nullopt, 300, true, false},
      {"no width", F{"x", 250, 320}, 0, true, false},
      {"past the right edge", F{"x", 250, 320}, 300, true, true},
      {"within half a point", F{"x", 250, 300.5}, 300, true, false},
      {"left start ignores the left edge", F{"x", -40, 20}, 300, true, false},
      {"past the left edge", F{"x", -40, 20}, 300, false, true},
      {"right start within", F{"x", -0.5, 20}, 300, false, false},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Loc::pillCutAtFarEdge(c.frame, c.width, c.startLeft), c.want);
  }
}

TEST(NarrowLocationsTest, RowTexts) {
  NarrowRow r = row("s1", Region::europe, "Berlin");
  EXPECT_EQ(Loc::secondLine(r), (Loc::SecondLine{"Berlin", false}));
  r.mayFail = true;
  EXPECT_EQ(Loc::secondLine(r), (Loc::SecondLine{"May not work on your network", true}));
  // The earlier may-fail flag is still set, so this shows that a reason outranks it, just as the
  // warning outranks the city. The second value is true for both messages and false for the plain
  // city.
  r.reason = "Under maintenance";
  EXPECT_EQ(Loc::secondLine(r), (Loc::SecondLine{"Under maintenance", true}));

  // A single space counts as a query here, so it gets the search message, whose {0} is returned
  // unfilled. Without a query, the flag chooses between the loading text and the one about the
  // account.
  EXPECT_EQ(Loc::emptyText(" ", true), "No location matches “{0}”.");
  EXPECT_EQ(Loc::emptyText("", true), "Loading your locations…");
  EXPECT_EQ(Loc::emptyText("", false), "No locations yet. They arrive with your account.");
  // The search field appears from six rows up. A query that is not empty keeps it visible even
  // with no rows, so the user can still clear a search that found nothing.
  EXPECT_FALSE(Loc::showsSearch(5, ""));
  EXPECT_TRUE(Loc::showsSearch(6, ""));
  EXPECT_TRUE(Loc::showsSearch(0, " "));
}

TEST(NarrowLocationsTest, TapsAndTheStoredFavourites) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  rig.model().setFleet({server("s1", "DE", "Berlin"), server("s2", "JP", "Tokyo", "offline")});
  // Stored under the former key on purpose: once the look is attached and the rig flushed, the
  // model itself must hold s1 in its place.
  rig.model().setFavourites({"Germany|Berlin"});
  rig.model().setTab(AppModel::Tab::locations);
  NarrowLocationsLook look;
  look.setAdapter(rig.adapter.get());
  rig.flush();
  EXPECT_EQ(rig.model().favourites(), (std::set<std::string>{"s1"}));
  // One section holds the favourite and the other holds s2 under its region. Berlin's own region
  // section is left out because its only row has moved up.
  ASSERT_EQ(look.sections().size(), 2);
  EXPECT_EQ(look.sections()[0].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Favourites"));

  look.select(QStringLiteral("s2"));
  ASSERT_TRUE(rig.model().notice());
  EXPECT_EQ(rig.model().tab(), AppModel::Tab::locations) << "a location that is down is not selected";
  // Clears the notice raised by the location that is down before the successful selection is
  // tried.
  rig.model().setNotice(std::nullopt);

  // A location that is up is selected and also brings the connect tab forward, unlike s2, which
  // left the tab where it was.
  look.select(QStringLiteral("s1"));
  rig.flush();
  EXPECT_EQ(rig.model().tab(), AppModel::Tab::connect);
  EXPECT_EQ(rig.model().selectedServerId(), std::optional<std::string>("s1"));

  // It is a favourite at this point, so the toggle removes it and the stored set ends up empty.
  look.toggleFavourite(QStringLiteral("s1"));
  rig.flush();
  EXPECT_TRUE(rig.model().favourites().empty());
}

}  // namespace
}  // namespace narrowLocationsTest
}  // namespace wren::ui
