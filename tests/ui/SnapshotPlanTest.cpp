// The snapshot tool's plan: the switch, the numbers it reads, the size list, the settle time, the
// shots and their file names, as tables over a made-up environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/snapshot/SnapshotPlan.h"

namespace wren::ui::Snapshot {
namespace snapshotPlanTest {
namespace {

using Vars = std::map<std::string, std::string>;

// The map is moved into the returned function, so the reader owns its values and stays valid after
// the argument is gone. A name that isn't in the map reads as nullopt, while one set to "" reads
// as an empty string; several tables below expect different results for the two.
EnvReader fromMap(Vars vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Keeps plan order and duplicates, so comparing two of these lists checks the sequence of shots as
// well as their names.
std::vector<std::string> files(const std::vector<Shot>& shots) {
  std::vector<std::string> out;
  for (const auto& s : shots) out.push_back(s.file);
  return out;
}

TEST(SnapshotPlan, TheSwitchIsExactlyOne) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    Vars vars;
    // An absent value stays out of the map instead of being stored as "", so the nullopt row
    // really tests an unset variable.
    if (c.value) vars["WREN_SNAPSHOT"] = *c.value;
    EXPECT_EQ(isRequested(fromMap(vars)), c.on) << (c.value ? *c.value : "(absent)");
  }
}

// Negative numbers, hexadecimal, infinity and NaN all count as numbers here. Limits come later,
// and differ: for infinity, fullSize gives the floor, sizeList drops the entry and settleTime
// falls back.
TEST(SnapshotPlan, ReadsANumberOnlyWhenTheWholeTextIsOne) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1040", 1040},   {"1280.5", 1280.5}, {"1e3", 1000}, {"-5", -5},     {"0x10", 16},  {"inf", inf},
      {"", std::nullopt}, {" 900", std::nullopt}, {"\t900", std::nullopt}, {"900 ", std::nullopt},
      {"900px", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
  // NaN is unequal to itself, so a row in the table above could never pass; it is checked apart
  // with isnan.
  const auto nan = readNumber("nan");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

// Each side is settled before the area. Text that is no number gives that side's default, 1040 or
// 780, and a number is then brought between the floor and 16384. Last, the height is cut until the
// area fits 4096 x 4096 = 16777216: for 2000 x 16384 that is 16777216 / 2000 = 8388.6, cut down to
// 8388. 720 x 16384 is 11796480 and stays as it is.
TEST(SnapshotPlan, FullSizeIsHeldToTheFloorTheLargestSideAndArea) {
  const struct {
    std::optional<std::string> width;
    std::optional<std::string> height;
    Size size;
  } cases[] = {
      {std::nullopt, std::nullopt, {1040, 780}},
      {"500", "100", {720, 600}},
      {"1280.5", "900", {1280.5, 900}},
      {" 900", "", {1040, 780}},
      {"900px", "780 ", {1040, 780}},
      // Within the largest side, then within the largest area by the height.
      {"1e9", "20000", {16384, 1024}},
      {"4096", "4096", {4096, 4096}},
      {"4096", "4097", {4096, 4096}},
      {"720", "16384", {720, 16384}},
      {"2000", "16384", {2000, 8388}},
      // Only finite sizes: infinity and NaN give the floor.
      {"inf", "-inf", {720, 600}},
      {"nan", "infinity", {720, 600}},
      {"-1e308", "0", {720, 600}},
  };
  for (const auto& c : cases) {
    Vars vars;
    if (c.width) vars["WREN_SNAPSHOT_WIDTH"] = *c.width;
    if (c.height) vars["WREN_SNAPSHOT_HEIGHT"] = *c.height;
    EXPECT_EQ(fullSize(fromMap(vars)), c.size) << c.width.value_or("(absent)") << " x " << c.height.value_or("(absent)");
  }
}

// An entry is split at each lowercase "x", pieces that are no number are dropped, and exactly two
// numbers must remain. So "800xabcx600" gives 800 x 600, "800x600x400" has three and is left out,
// and " 800x600" has only one because of the space. Unlike fullSize, a side or area out of range
// drops the entry instead of being pulled into range: 4097 x 4096 = 16781312 is over 16777216.
// Repeated entries are kept in their places. An unset variable gives the three default sizes, an
// empty one gives none.
TEST(SnapshotPlan, SizeListKeepsEntriesOfTwoUsableNumbers) {
  const struct {
    std::optional<std::string> value;
    std::vector<Size> sizes;
  } cases[] = {
      {std::nullopt, {{1040, 780}, {960, 660}, {720, 600}}},
      {"", {}},
      {"800x600", {{800, 600}}},
      {",800x600,,720x600,", {{800, 600}, {720, 600}}},
      {"800X600", {}},
      {" 800x600", {}},
      {"800 x 600", {}},
      {"800x600x400", {}},
      {"800xabcx600", {{800, 600}}},
      {"x800x600x", {{800, 600}}},
      {"1e3x7.5e2", {{1000, 750}}},
      {"800.9x600.2", {{800.9, 600.2}}},
      {"800x600,720x600,800x600", {{800, 600}, {720, 600}, {800, 600}}},
      // Only finite sides within [1, 16384]: a side under one point is no size.
      {"infx600,800xnan,-800x600,0x600,800x0", {}},
      {"0.5x600,800x0.999,1e-300x600,1x1", {{1, 1}}},
      {"16385x600,800x1e300,16384x600", {{16384, 600}}},
      // And no more pixels than the largest area.
      {"16384x16384,4097x4096,16384x1024,4096x4096", {{16384, 1024}, {4096, 4096}}},
  };
  for (const auto& c : cases) {
    Vars vars;
    if (c.value) vars["WREN_SNAPSHOT_SIZES"] = *c.value;
    EXPECT_EQ(sizeList(fromMap(vars)), c.sizes) << c.value.value_or("(absent)");
  }
}

// The value is in seconds and both ends of the range count, so "2.5" becomes 2500000000 ns and
// "60" is taken. A number outside the range is not pulled to the nearest end: "60.5" gives the 900
// ms fallback, not 60 s, and "-1e-9", a single nanosecond below zero, does too.
TEST(SnapshotPlan, SettleTimeFallsBackForAnythingButZeroToSixtySeconds) {
  using std::chrono::nanoseconds;
  const nanoseconds fallback = std::chrono::milliseconds(900);
  const struct {
    std::optional<std::string> value;
    nanoseconds wait;
  } cases[] = {
      {std::nullopt, fallback},       {"0", nanoseconds(0)},        {"2.5", nanoseconds(2500000000)},
      {"60", std::chrono::seconds(60)}, {"abc", fallback},          {"", fallback},
      {" 1", fallback},               {"-1", fallback},             {"-1e-9", fallback},
      {"inf", fallback},              {"nan", fallback},            {"60.5", fallback},
      {"1e30", fallback},
  };
  for (const auto& c : cases) {
    Vars vars;
    if (c.value) vars["WREN_SNAPSHOT_SETTLE"] = *c.value;
    EXPECT_EQ(settleTime(fromMap(vars)), c.wait) << c.value.value_or("(absent)");
  }
}

TEST(SnapshotPlan, StandardRunTakesThirtyShotsDarkFirst) {
  const auto shots = plan(fromMap({}));
  // Built in the order the plan must have. Each scheme gives 5 full-size sections, 1 welcome, 5
  // compact sections and 4 others, 15 in all, and two schemes make 30.
  std::vector<std::string> want;
  for (std::string s : {"dark", "light"}) {
    for (std::string t : {"connect", "locations", "protection", "skip", "account"}) want.push_back(s + "-" + t + ".png");
    want.push_back(s + "-welcome.png");
    for (std::string t : {"connect", "locations", "protection", "skip", "account"})
      want.push_back(s + "-compact-" + t + ".png");
    for (std::string t : {"email-inwindow", "menubar", "menubar-open", "settings"}) want.push_back(s + "-" + t + ".png");
  }
  EXPECT_EQ(files(shots), want);
  // The list of files a run is expected to produce must match the plan in order too, not just in
  // content.
  EXPECT_EQ(expectedFiles(shots), want);

  // Sizes and the windows each shot reuses: one full and one compact window per scheme.
  const struct {
    const char* file;
    View view;
    Size size;
    bool newWindow;
  } rows[] = {
      {"dark-connect.png", View::windowRoot, {1040, 780}, true},
      {"dark-locations.png", View::windowRoot, {1040, 780}, false},
      {"dark-welcome.png", View::welcome, {1040, 780}, true},
      {"dark-compact-connect.png", View::windowRoot, {720, 600}, true},
      {"dark-compact-account.png", View::windowRoot, {720, 600}, false},
      {"light-email-inwindow.png", View::emailInWindow, {720, 600}, true},
      {"light-menubar.png", View::panel, {320, 330}, true},
      {"light-menubar-open.png", View::panel, {320, 520}, true},
      {"light-settings.png", View::settings, {440, 520}, true},
  };
  for (const auto& r : rows) {
    auto it = std::find_if(shots.begin(), shots.end(), [&](const Shot& s) { return s.file == r.file; });
    // Stops the test when the name is missing, since the checks below dereference the iterator.
    ASSERT_NE(it, shots.end()) << r.file;
    EXPECT_EQ(it->view, r.view) << r.file;
    EXPECT_EQ(it->size, r.size) << r.file;
    EXPECT_EQ(it->newWindow, r.newWindow) << r.file;
    // The scheme has no column of its own; it is read from the start of the file name, which is
    // "dark" or "light" for each standard shot.
    EXPECT_EQ(it->scheme, std::string(r.file).starts_with("dark") ? Scheme::dark : Scheme::light) << r.file;
  }
}

// The page name is held separately from the section because one does not follow from the other:
// Section::skip is shown by SplitTunnelPage.
TEST(SnapshotPlan, EveryWindowShotNamesThePageTheShellShowsForItsSection) {
  const struct {
    const char* file;
    Section section;
    const char* page;
  } rows[] = {
      {"dark-connect.png", Section::connect, "ConnectPage"},
      {"dark-locations.png", Section::locations, "LocationsPage"},
      {"dark-protection.png", Section::protection, "ProtectionPage"},
      {"dark-skip.png", Section::skip, "SplitTunnelPage"},
      {"light-compact-account.png", Section::account, "AccountPage"},
  };
  // Taken straight from standardShots, so no environment plays a part. The last row looks at a
  // light, compact shot to cover the other scheme and size.
  const auto shots = standardShots(windowSize);
  for (const auto& r : rows) {
    auto it = std::find_if(shots.begin(), shots.end(), [&](const Shot& s) { return s.file == r.file; });
    ASSERT_NE(it, shots.end()) << r.file;
    EXPECT_EQ(it->section, r.section) << r.file;
    EXPECT_EQ(it->page, r.page) << r.file;
  }
}

// Sides in a file name are cut to whole numbers, not rounded: 800.9x600.2 is named 800x600, though
// sizeList keeps the fractions. The prefix stands in for "v3" whenever the variable is set, even
// to "", which leaves a name starting with "-dark".
TEST(SnapshotPlan, SizeListRunNamesItsFilesAfterPrefixSchemeAndWholeSides) {
  const struct {
    Vars vars;
    // Holds the whole dark pass, ending with its menu bar panel. The checks below rely on that:
    // twice this length covers both schemes.
    std::vector<std::string> windowFiles;  // before the panels
  } cases[] = {
      {{{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_TABS", "1"}},
       {"v3-dark-1040x780.png", "v3-dark-1040x780-locations.png", "v3-dark-1040x780-protection.png",
        "v3-dark-1040x780-skip.png", "v3-dark-1040x780-account.png", "v3-dark-960x660.png", "v3-dark-720x600.png",
        "menubar-v3-dark.png"}},
      {{{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_SIZES", "800.9x600.2,1e3x7.5e2"}, {"WREN_SNAPSHOT_PREFIX", "r"}},
       {"r-dark-800x600.png", "r-dark-1000x750.png", "menubar-r-dark.png"}},
      // The sections only after entries equal to the first; "true" leaves them off.
      {{{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_SIZES", "800x600,720x600,800x600"}, {"WREN_SNAPSHOT_TABS", "1"}},
       {"v3-dark-800x600.png", "v3-dark-800x600-locations.png", "v3-dark-800x600-protection.png",
        "v3-dark-800x600-skip.png", "v3-dark-800x600-account.png", "v3-dark-720x600.png", "v3-dark-800x600.png",
        "v3-dark-800x600-locations.png", "v3-dark-800x600-protection.png", "v3-dark-800x600-skip.png",
        "v3-dark-800x600-account.png", "menubar-v3-dark.png"}},
      {{{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_SIZES", "800x600"}, {"WREN_SNAPSHOT_TABS", "true"}},
       {"v3-dark-800x600.png", "menubar-v3-dark.png"}},
      {{{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_SIZES", "800X600"}}, {"menubar-v3-dark.png"}},
      {{{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_PREFIX", ""}, {"WREN_SNAPSHOT_SIZES", "720x600"}},
       {"-dark-720x600.png", "menubar--dark.png"}},
  };
  for (const auto& c : cases) {
    const auto all = files(plan(fromMap(c.vars)));
    // The min keeps the range inside the list when a plan is too short; the comparison then fails
    // with both lists printed instead of reading past the end.
    const std::vector<std::string> head(all.begin(), all.begin() + std::min(all.size(), c.windowFiles.size()));
    EXPECT_EQ(head, c.windowFiles);
    // The light pass mirrors the dark one; then the settings forms and the icon strips.
    const std::string prefix = c.vars.count("WREN_SNAPSHOT_PREFIX") ? c.vars.at("WREN_SNAPSHOT_PREFIX") : "v3";
    const std::vector<std::string> tail = {"settings-" + prefix + "-dark.png",  "settings-" + prefix + "-light.png",
                                           "menubar-icon-light@1x.png",        "menubar-icon-light@2x.png",
                                           "menubar-icon-dark@1x.png",         "menubar-icon-dark@2x.png"};
    // Must come before the next two checks, which step back from the end and index into the list.
    // For the first row the count is 2 * 8 + 6 = 22.
    ASSERT_EQ(all.size(), 2 * c.windowFiles.size() + tail.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<long>(tail.size()), all.end()), tail);
    // The light pass starts right after the dark one. In the first row, index 8 must hold
    // "v3-light-1040x780.png", made from the first dark name by swapping that one word. Of the
    // light pass, only this first name is compared; the rest is covered by the count alone.
    EXPECT_EQ(all[c.windowFiles.size()], std::string(c.windowFiles.front()).replace(
                                             c.windowFiles.front().find("dark"), 4, "light"));
  }
}

TEST(SnapshotPlan, OnlyV3SelectsTheSizeListRun) {
  // The match is exact in case and spacing, and any other value, even an empty one, gives the
  // standard run of 30 shots.
  for (const char* set : {"V3", "v3 ", "1", ""}) {
    EXPECT_EQ(plan(fromMap({{"WREN_SNAPSHOT_SET", set}})).size(), 30u) << set;
  }
  // Each scheme has three default sizes and one menu bar panel, 4 shots; then come 2 settings
  // forms and 4 icon strips, 14 in all. Without WREN_SNAPSHOT_TABS no section shots are added.
  EXPECT_EQ(plan(fromMap({{"WREN_SNAPSHOT_SET", "v3"}})).size(), 2 * 4u + 2 + 4);
}

TEST(SnapshotPlan, PanelsOfTheSizeListRunFollowTheirContent) {
  // An empty size list leaves no window shots, so only 2 menu bar panels, 2 settings forms and 4
  // icon strips remain.
  const auto shots = plan(fromMap({{"WREN_SNAPSHOT_SET", "v3"}, {"WREN_SNAPSHOT_SIZES", ""}}));
  ASSERT_EQ(shots.size(), 8u);
  for (const auto& s : shots) {
    // Icon strips have a fixed size, so they are checked whole and skip the fitHeight check meant
    // for the panels.
    if (s.view == View::iconStrip) {
      EXPECT_EQ(s.size, (Size{176, 24}));
      continue;
    }
    EXPECT_TRUE(s.fitHeight) << s.file;
    // Only the width is compared, as the height of these shots is left to their content.
    EXPECT_EQ(s.size.width, s.view == View::panel ? 320 : 440) << s.file;
  }
}

}  // namespace
}  // namespace snapshotPlanTest
}  // namespace wren::ui::Snapshot
