// The one order and grouping both location lists keep: the desktop page's cards and the narrow list's
// rows list the same locations in the same order, selected first, under the same region sections.
#include "ui/locations/LocationOrder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DesktopModelRig.h"
#include "ui/locations/LocationCards.h"
#include "ui/narrow/NarrowLocations.h"

namespace wren::ui {
namespace locationOrderTest {

template <class Row>
std::vector<std::string> ids(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// "Title: a b | Title2: c" for the desktop page's sections and for the narrow list's.
std::string shape(const std::vector<LocationCards::Section>& sections) {
  std::string out;
  for (const auto& s : sections) {
    out += (out.empty() ? "" : " | ") + s.title + ":";
    for (const auto& c : s.cards) out += " " + c.id;
  }
  return out;
}
std::string shape(const std::vector<NarrowSection>& sections) {
  std::string out;
  for (const auto& s : sections) {
    out += (out.empty() ? "" : " | ") + s.title + ":";
    for (const auto& r : s.rows) out += " " + r.id;
  }
  return out;
}

FleetServer server(std::string id, std::string country, std::string name) {
  FleetServer s;
  s.id = std::move(id);
  s.country = std::move(country);
  s.name = std::move(name);
  s.flag = "";
  s.status = "online";
  s.reach = "ok";
  return s;
}

TEST(LocationOrder, BothListsKeepTheSameOrderAndRegions) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  struct Case {
    const char* name;
    AppModel::Fleet fleet;
    std::string selected;
    std::string want;  // the page's sections with an empty query and no region chosen
  };
  const Case cases[] = {
      {"regions, then the rest", {server("s1", "US", "Miami"), server("s2", "DE", "Berlin"), server("s3", "ZZ", "Nowhere"),
        server("s4", "FR", "Paris"), server("s5", "JP", "Tokyo")},
       "s4", "Europe: s4 s2 | Americas: s1 | Asia and Pacific: s5 | All locations: s3"},
      {"one region", {server("a", "DE", "Berlin"), server("b", "FR", "Paris")}, "b", "Europe: b a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.model().setFleet(c.fleet);
    rig.model().setSelectedServerId(c.selected);
    rig.flush();
    const auto cards = LocationCards::all(rig.model());
    const auto rows = NarrowLocations::all(rig.model());
    ASSERT_EQ(ids(cards), ids(rows));
    EXPECT_EQ(LocationCards::present(cards), NarrowLocations::regions(rows));

    const auto searched = LocationCards::search(cards, "");
    const auto kept = NarrowLocations::rows(rows, "", std::nullopt);
    EXPECT_EQ(ids(searched), ids(kept));
    EXPECT_EQ(searched.front().id, c.selected) << "selected first";

    const auto present = LocationCards::present(cards);
    const auto groups = LocationCards::groups(searched, "", std::nullopt, present);
    const auto regions = NarrowLocations::regions(rows);
    const auto sections = NarrowLocations::sections(kept, regions, false, "", std::nullopt, {});
    if (regions.size() >= 2) {
      EXPECT_EQ(shape(groups), shape(sections));
    }
    EXPECT_EQ(shape(groups), c.want);
  }
}

}  // namespace locationOrderTest
}  // namespace wren::ui
