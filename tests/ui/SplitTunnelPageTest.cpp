// The split-tunnel page's add path and list as tables over a model: trimming, blank input, every
// refusal, a duplicate, the 50-entry limit, the kinds and count line, the apply note and the
// kill-switch card's action.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "DesktopModelRig.h"
#include "core/split/SkipList.h"
#include "ui/split/SplitTunnelLook.h"

namespace wren::ui {
namespace splitTunnelPageTest {
namespace {

using Kind = TunnelState::Kind;

// The refusal texts are compared whole with error(), so a changed wording fails here just as a
// wrong choice among the three does.
const QString tooMany = QStringLiteral("You can add up to 50 sites and addresses");
const QString tooWide = QStringLiteral("That range is too wide. Use /8 or smaller");
const QString invalid = QStringLiteral("Enter a website like example.com, or an IP address like 203.0.113.5");

TEST(SplitTunnelRules, TheAddButtonTrimmingAndTheCountLine) {
  // The button's state and the trimmed text are expected separately because they can disagree:
  // blanks and tabs leave the button off, a lone line break turns it on, and both trim to nothing.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"", false, ""},
      {"   \t ", false, ""},
      {"\n", true, ""},  // a line break enables the button but adds nothing
      {" example.org\n", true, "example.org"},
      {"\t 10.0.0.1 \r\n", true, "10.0.0.1"},
  };
  for (const auto& [text, enabled, trimmed] : cases) {
    EXPECT_EQ(SplitTunnelLook::addEnabled(text), enabled) << text;
    EXPECT_EQ(SplitTunnelLook::trimmed(text), trimmed) << text;
  }
  // Zero entries give an empty line, exactly one takes the singular "skips", and larger counts
  // take "skip".
  EXPECT_EQ(SplitTunnelLook::countLine(0), "");
  EXPECT_EQ(SplitTunnelLook::countLine(1), "1 skips the VPN");
  EXPECT_EQ(SplitTunnelLook::countLine(3), "3 skip the VPN");
  EXPECT_EQ(SplitTunnelLook::countLine(50), "50 skip the VPN");
  EXPECT_EQ(SplitTunnelLook::applyNote(true), "Changes apply right away.");
  EXPECT_EQ(SplitTunnelLook::applyNote(false), "Changes apply the next time you connect.");
}

TEST(SplitTunnelLook, AddingTakesRefusesOrIgnores) {
  struct Case {
    const char* what;
    const char* typed;
    // Empty means no message is expected. The loop also derives both signal counts from it: a
    // message goes with one announcement and no focus request, no message with the reverse.
    QString error;
    // Kept apart from `error`, because blank input shows no message and yet stays in the field,
    // while an accepted entry or a duplicate clears it.
    bool keepsText;
    std::vector<std::string> list;
  };
  // Each case starts from a list holding "example.org".
  const Case cases[] = {
      {"a site", "  news.example.net ", {}, false, {"example.org", "news.example.net"}},
      {"an address", "192.0.2.7", {}, false, {"example.org", "192.0.2.7"}},
      {"a /8 range", "10.0.0.0/8", {}, false, {"example.org", "10.0.0.0/8"}},
      {"a /7 range", "10.0.0.0/7", tooWide, true, {"example.org"}},
      {"neither", "not a site!", invalid, true, {"example.org"}},
      {"a duplicate is quietly taken", "example.org", {}, false, {"example.org"}},
      {"blanks only", "   ", {}, true, {"example.org"}},
      {"a line break only", "\n", {}, true, {"example.org"}},
  };
  for (const auto& c : cases) {
    // A new rig for each case, so an entry added by one case cannot turn up as a duplicate, or as
    // an extra list item, in the next.
    test::DesktopModelRig rig;
    rig.scene(ModelScene::signedIn);
    rig.model().setSkipList({"example.org"});
    rig.flush();
    SplitTunnelLook look;
    look.setAdapter(rig.adapter.get());
    // Both spies are connected after the adapter is set, so they count only what setText() and
    // add() emit.
    QSignalSpy focus(&look, &SplitTunnelLook::focusField);
    QSignalSpy announce(&look, &SplitTunnelLook::announce);
    look.setText(QString::fromUtf8(c.typed));
    look.add();
    rig.flush();
    EXPECT_EQ(look.error(), c.error) << c.what;
    EXPECT_EQ(look.text().isEmpty(), !c.keepsText) << c.what;
    // The whole list is compared, which also proves that new entries go to the end and that a
    // duplicate is not stored twice.
    EXPECT_EQ(rig.model().skipList(), c.list) << c.what;
    EXPECT_EQ(announce.count(), c.error.isEmpty() ? 0 : 1) << c.what;
    EXPECT_EQ(focus.count(), c.error.isEmpty() ? 1 : 0) << "a refusal leaves the focus alone: " << c.what;
  }
}

// The second add() runs with the text untouched, so the error does not change, yet it has to be
// announced again: two refusals, two announcements. Changing 7 to 8 then clears the message before
// add() is called, and the /8 range is accepted even though its address has bits set beyond the
// prefix.
TEST(SplitTunnelLook, AMessageClearsOnTypingAndTheSameRefusalShowsAgain) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  SplitTunnelLook look;
  look.setAdapter(rig.adapter.get());
  QSignalSpy announce(&look, &SplitTunnelLook::announce);
  look.setText(QStringLiteral("1.2.3.0/7"));
  look.add();
  EXPECT_EQ(look.error(), tooWide);
  look.add();
  EXPECT_EQ(look.error(), tooWide);
  EXPECT_EQ(announce.count(), 2);
  look.setText(QStringLiteral("1.2.3.0/8"));
  EXPECT_TRUE(look.error().isEmpty()) << "one character typed removes the message";
  look.add();
  rig.flush();
  EXPECT_TRUE(look.text().isEmpty());
  // The count line below reads one entry, so row 0 is the range just added. A range gets the same
  // kind and symbol as an address.
  const auto row = look.entries().at(0).toMap();
  EXPECT_EQ(row.value(QStringLiteral("symbol")).toString(), QStringLiteral("hash"));
  EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QStringLiteral("IP address"));
  EXPECT_EQ(look.countLine(), QStringLiteral("1 skips the VPN"));
}

// The limit is checked before the duplicate rule: "site3.example.org" is already in the list, but
// at 50 entries it gets the limit message instead of being quietly taken.
TEST(SplitTunnelLook, FiftyEntriesRefuseEveryAddEvenAPresentOne) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  std::vector<std::string> full;
  // The names run from site0 to site49, all different, so the list really holds 50 entries.
  for (int i = 0; i < 50; ++i) full.push_back("site" + std::to_string(i) + ".example.org");
  rig.model().setSkipList(full);
  rig.flush();
  SplitTunnelLook look;
  look.setAdapter(rig.adapter.get());
  EXPECT_EQ(look.countLine(), QStringLiteral("50 skip the VPN"));
  for (const char* typed : {"new.example.org", "site3.example.org"}) {
    look.setText(QString::fromUtf8(typed));
    look.add();
    EXPECT_EQ(look.error(), tooMany) << typed;
    EXPECT_EQ(look.text(), QString::fromUtf8(typed)) << typed;
  }
  EXPECT_EQ(rig.model().skipList(), full);
  const auto row = look.entries().at(0).toMap();
  EXPECT_EQ(row.value(QStringLiteral("symbol")).toString(), QStringLiteral("globe"));
  EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QStringLiteral("Website"));
  // Removal still works on a full list and takes out just the one entry: 50 - 1 = 49.
  look.remove(QStringLiteral("site0.example.org"));
  rig.flush();
  EXPECT_EQ(rig.model().skipList().size(), 49u);
}

TEST(SplitTunnelLook, TheApplyNoteAndTheKillSwitchCard) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  SplitTunnelLook look;
  look.setAdapter(rig.adapter.get());
  // Only a connected tunnel promises an immediate effect. Reasserting counts as not connected
  // here, although it follows a connection.
  const std::pair<Kind, bool> states[] = {{Kind::connected, true},     {Kind::connecting, false},
                                          {Kind::reasserting, false},  {Kind::disconnecting, false},
                                          {Kind::failed, false},       {Kind::disconnected, false}};
  for (auto [kind, now] : states) {
    rig.rig.tunnel.setState(TunnelState::of(kind));
    EXPECT_EQ(look.applyNote(), now ? QStringLiteral("Changes apply right away.")
                                    : QStringLiteral("Changes apply the next time you connect."));
  }
  rig.model().setKillSwitch(true);
  // turnOffKillSwitch() is called directly, with no button in between, so the look itself has to
  // ignore the call while the model is busy. The same call goes through once busy is cleared.
  rig.model().setBusy(true);
  rig.flush();
  EXPECT_TRUE(look.killSwitch());
  look.turnOffKillSwitch();
  rig.flush();
  EXPECT_TRUE(rig.model().killSwitch()) << "the button is disabled while busy";
  rig.model().setBusy(false);
  rig.flush();
  look.turnOffKillSwitch();
  rig.flush();
  EXPECT_FALSE(rig.model().killSwitch());
  EXPECT_FALSE(look.killSwitch());
}

}  // namespace
}  // namespace splitTunnelPageTest
}  // namespace wren::ui
