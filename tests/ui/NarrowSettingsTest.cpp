// The narrow settings tab, its setting pages, the split-tunnel editor and the leaked-password card.
#include <gtest/gtest.h>

#include <QLocale>

#include "DesktopModelRig.h"
#include "ui/narrow/NarrowPasswordLook.h"
#include "ui/narrow/NarrowSettings.h"
#include "ui/narrow/NarrowSettingsLook.h"
#include "ui/narrow/NarrowSkipLook.h"

namespace wren::ui {
namespace narrowSettingsTest {
namespace {

using NS = NarrowSettings;
using Tone = NS::Tone;

// Hands every text back unchanged, so the expected strings below are exactly the texts that the
// rules pass to their text function.
std::string same(std::string_view s) { return std::string(s); }

// "Settings | #Connection | Auto-connect=Off | - | ..." for the tab's elements.
std::string shape(const std::vector<NS::Item>& items) {
  // The separator goes in before an item, and only once something has been written, so the result
  // neither starts nor ends with one. A row without a value is written as its text alone, as with
  // "Password check", and the theme item as the fixed word "theme".
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += " | ";
    switch (i.kind) {
      case NS::Item::Kind::title: out += i.text; break;
      case NS::Item::Kind::heading: out += "#" + i.text; break;
      case NS::Item::Kind::row: out += i.text + (i.value.empty() ? "" : "=" + i.value); break;
      case NS::Item::Kind::divider: out += "-"; break;
      case NS::Item::Kind::theme: out += "theme"; break;
      case NS::Item::Kind::version: out += i.text; break;
    }
  }
  return out;
}

TEST(NarrowSettingsTest, TheTabsElements) {
  // Default facts have nobody signed in, no skipped sites and no country. The rows for split
  // tunnelling, local sites and trackers are then absent altogether, and a kill switch that is off
  // reads "Check", not "Off".
  NS::Facts out;
  EXPECT_EQ(shape(NS::tab(out, "1.4", same)),
            "Settings | #Connection | Auto-connect=Off | - | Kill switch=Check | - | Local network access=On | "
            "#Privacy | Password check | #App | #Theme | theme | Wren VPN 1.4 · Wren Secure");
  // Fills in what the default facts leave out. Setting onDemand alone makes the auto-connect row
  // read "On". The local network row is the inverse of blockLan, so true gives "Off". The country
  // only makes the local sites row appear; its value still reads "Off".
  NS::Facts in;
  in.signedIn = true;
  in.killSwitch = true;
  in.onDemand = true;
  in.blockLan = true;
  in.skipCount = 2;
  in.dnsBlocking = true;
  in.localSitesCountry = "DE";
  EXPECT_EQ(shape(NS::tab(in, "", same)),
            "Settings | #Connection | Auto-connect=On | - | Kill switch=On | - | Split tunnelling=2 skip the VPN | "
            "- | Local sites without VPN=Off | - | Local network access=Off | #Privacy | "
            "Block trackers and malware=On | - | Password check | #App | #Theme | theme | Wren VPN  · Wren Secure");
  // Indexes count every element, including the title, headings and dividers: 0 is "Settings", 1
  // "#Connection", 2 auto-connect, 3 a divider, 4 the kill switch, 5 a divider and 6 split
  // tunnelling. A new element near the top shifts all of these.
  const auto items = NS::tab(in, "", same);
  EXPECT_EQ(items[2].tone, Tone::mint);
  EXPECT_EQ(items[2].ident, "settings_auto_connect");
  EXPECT_EQ(items[4].tone, Tone::mint);
  EXPECT_TRUE(items[6].valueVerbatim);
  EXPECT_EQ(items[6].page, NS::Page::skip);
  EXPECT_EQ(NS::tab(out, "", same)[4].tone, Tone::amber) << "the kill switch off asks to be checked";

  struct Split {
    std::size_t n;
    std::string text;
    Tone tone;
  };
  // One entry takes "skips" and larger counts take "skip". Zero is the only case with a faint tone
  // and without a number.
  const Split splits[] = {{0, "<Off>", Tone::faint},
                          {1, "<1 skips the VPN>", Tone::amber},
                          {2, "<2 skip the VPN>", Tone::amber},
                          {12, "<12 skip the VPN>", Tone::amber}};
  // The brackets show what went through the text function. In "<12 skip the VPN>" the number is
  // inside them, so the sentence is handled as one piece and not glued together around a count.
  auto marked = [](std::string_view s) { return "<" + std::string(s) + ">"; };
  for (const auto& c : splits) EXPECT_EQ(NS::splitValue(c.n, marked), std::make_pair(c.text, c.tone));

  // Each index must survive the trip to a theme choice and back. An index outside 0 to 2, such as
  // 7, falls back to light.
  for (int i : {0, 1, 2}) EXPECT_EQ(NS::themeIndex(NS::themeChoice(i)), i);
  EXPECT_EQ(NS::themeChoice(7), ModelAppearance::light);
}

TEST(NarrowSettingsTest, SettingPages) {
  struct Case {
    const char* name;
    NS::Page page;
    // The rows of the table fill these flags by position, so the order here decides what each true
    // or false means.
    bool killSwitch, blockLan, busy, dnsBlocking, autoConnect;
    // The two booleans of a switch are whether it is on and then whether it can be used: the busy
    // trackers case is {true, false}, on but locked.
    NS::Switch want;
    bool placeRow;
  };
  const Case cases[] = {
      {"lan, kill switch off", NS::Page::lan, false, true, false, false, false,
       {"Local network access", "Turn on the kill switch to change this", false, false}, false},
      {"lan, blocked", NS::Page::lan, true, true, false, false, false,
       {"Local network access", "Blocked while connected", false, true}, false},
      {"lan, open", NS::Page::lan, true, false, false, false, false,
       {"Local network access", "Printers and casting stay available", true, true}, false},
      {"kill switch on", NS::Page::killSwitch, true, false, false, false, false,
       {"Kill switch", "Traffic stops if the VPN disconnects", true, true}, false},
      {"kill switch off", NS::Page::killSwitch, false, false, false, false, false,
       {"Kill switch", "Stops app traffic outside the tunnel, even while it reconnects", false, true}, false},
      {"trackers while busy", NS::Page::trackers, false, false, true, true, false,
       {"Block trackers and malware", "Known tracker and malware domains are stopped inside the tunnel", true, false},
       false},
      {"auto-connect on", NS::Page::autoConnect, false, false, false, false, true,
       {"Auto-connect", "Start protection when Wren opens", true, true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NS::Facts f;
    f.killSwitch = c.killSwitch;
    f.blockLan = c.blockLan;
    f.busy = c.busy;
    f.dnsBlocking = c.dnsBlocking;
    f.autoConnect = c.autoConnect;
    auto content = NS::page(c.page, f);
    // Stops the case before cards[0][0] reads from an empty list. The first index picks the card
    // and the second the switch in it, the same pair that setSwitch takes further down.
    ASSERT_FALSE(content.cards.empty());
    EXPECT_EQ(content.cards[0][0], c.want);
    EXPECT_EQ(content.placeRow, c.placeRow);
  }
  EXPECT_EQ(NS::page(NS::Page::password, {}).title, "Is a password leaked?");
  EXPECT_TRUE(NS::page(NS::Page::skip, {}).cards.empty());
}

TEST(NarrowSettingsTest, ProtectionPage) {
  // Joins the row keys with spaces. "(off)" marks a row that cannot be used; it says nothing about
  // whether its switch is on.
  auto keys = [](const std::vector<NS::Toggle>& rows) {
    std::string out;
    for (const auto& t : rows) out += (out.empty() ? "" : " ") + t.key + (t.row.enabled ? "" : "(off)");
    return out;
  };
  NS::Facts out;
  EXPECT_EQ(keys(NS::protectionRows(out)), "killSwitch autoConnect onDemand");
  EXPECT_EQ(keys(NS::outsideRows(out)), "lan(off)");
  NS::Facts in;
  // Signing in brings the trackers row and the country brings localSites. Being busy locks only
  // trackers here, while lan is usable because the kill switch is on.
  in.signedIn = true;
  in.killSwitch = true;
  in.busy = true;
  in.localSitesCountry = "DE";
  EXPECT_EQ(keys(NS::protectionRows(in)), "killSwitch autoConnect onDemand trackers(off)");
  EXPECT_EQ(keys(NS::outsideRows(in)), "localSites lan");

  struct Packet {
    std::int64_t size;
    int index;
    std::string description;
  };
  // 1300 is not one of the choices, so no index is selected (-1), yet the description falls back
  // to that of 1380.
  const Packet packets[] = {{1280, 0, "1280 bytes · for networks where pages stall"},
                            {1380, 1, "1380 bytes · recommended"},
                            {1420, 2, "1420 bytes · for a clean home Wi‑Fi"},
                            {1300, -1, "1380 bytes · recommended"}};
  for (const auto& c : packets) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(NS::packetIndex(c.size), c.index);
    EXPECT_EQ(NS::packetDescription(c.size), c.description);
  }
}

TEST(NarrowSettingsTest, SwitchesChangeTheModel) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  // With the kill switch off the lan switch is locked, so the first setSwitch must leave blockLan
  // true. Once the kill switch has been turned on through its own page, the very same call goes
  // through and true, meaning access allowed, sets blockLan to false.
  rig.model().setKillSwitch(false);
  rig.model().setBlockLan(true);
  rig.flush();
  NarrowSettingsLook look;
  look.setAdapter(rig.adapter.get());
  look.setOpen(static_cast<int>(NS::Page::lan));
  look.setSwitch(0, 0, true);
  EXPECT_TRUE(rig.model().blockLan()) << "a disabled switch changes nothing";
  look.setOpen(static_cast<int>(NS::Page::killSwitch));
  look.setSwitch(0, 0, true);
  look.setOpen(static_cast<int>(NS::Page::lan));
  look.setSwitch(0, 0, true);
  EXPECT_FALSE(rig.model().blockLan());
  look.turn(QStringLiteral("localSites"), true);
  EXPECT_EQ(rig.model().localSitesChoice(), std::nullopt) << "no row without the network's country";
  // Starts from a size other than the one chosen next, so that reading 1280 proves choosePacket(0)
  // wrote to the model.
  rig.model().setPacketSize(1380);
  look.choosePacket(0);
  EXPECT_EQ(rig.model().packetSize(), 1280);
  look.chooseTheme(0);
  EXPECT_EQ(rig.model().appearance(), ModelAppearance::system);
  look.close();
  EXPECT_EQ(look.open(), -1);
  EXPECT_TRUE(look.cards().isEmpty());
}

TEST(NarrowSettingsTest, SplitTunnelEditor) {
  struct Case {
    std::string text;
    bool dimmed;
    std::optional<std::string> input;
  };
  // The two rules treat a line break differently: "\n" does not dim the button, though it still
  // yields no input. Spaces, tabs and line breaks around an address are trimmed from the input.
  const Case cases[] = {{"", true, std::nullopt},
                        {" \t ", true, std::nullopt},
                        {"\n", false, std::nullopt},
                        {"  203.0.113.5 \n", false, "203.0.113.5"},
                        {"bank.example", false, "bank.example"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NS::addDimmed(c.text), c.dimmed);
    EXPECT_EQ(NS::addInput(c.text), c.input);
  }

  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  rig.model().setSkipList({});
  rig.flush();
  NarrowSkipLook look;
  look.setAdapter(rig.adapter.get());
  // Adding blanks counts as a success that does nothing: add() returns true and the list stays
  // empty.
  look.setText(QStringLiteral("   "));
  EXPECT_TRUE(look.add());
  EXPECT_TRUE(rig.model().skipList().empty());
  look.setText(QStringLiteral("  203.0.113.5  "));
  EXPECT_TRUE(look.add());
  rig.flush();
  EXPECT_EQ(rig.model().skipList(), (AppModel::Strings{"203.0.113.5"}));
  EXPECT_TRUE(look.text().isEmpty());
  ASSERT_EQ(look.entries().size(), 1);
  EXPECT_TRUE(look.entries()[0].toMap()[QStringLiteral("address")].toBool());
  EXPECT_EQ(look.countText(), QStringLiteral("1 skips the VPN"));

  look.setText(QStringLiteral("not a site"));
  EXPECT_FALSE(look.add());
  EXPECT_FALSE(look.error().isEmpty());
  EXPECT_EQ(look.text(), QStringLiteral("not a site")) << "the text stays for a correction";
  // This text is no better than the last one, but any edit takes the error away; a verdict comes
  // again only with the next add().
  look.setText(QStringLiteral("not a sit"));
  EXPECT_TRUE(look.error().isEmpty());

  look.remove(QStringLiteral("203.0.113.5"));
  rig.flush();
  EXPECT_TRUE(look.entries().isEmpty());
}

TEST(NarrowSettingsTest, PasswordCard) {
  using PC = PasswordCheck;
  // A fixed locale keeps the digit grouping in "1,234,567" independent of the machine that runs
  // the test.
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(NarrowPasswordLook::messageFor({PC::Outcome::found, 1234567}, en),
            QStringLiteral("Found in 1,234,567 leaks. Stop using it and change it everywhere."));
  EXPECT_EQ(NarrowPasswordLook::messageFor({PC::Outcome::clean, 0}, en), QStringLiteral("Not found in known leaks."));
  // A default reply reads as a failed check, so a result that was never filled in cannot pass for
  // "Not found".
  EXPECT_EQ(NarrowPasswordLook::messageFor({}, en), QStringLiteral("Could not check. Try again in a minute."));

  test::DesktopModelRig rig;
  NarrowPasswordLook look;
  look.setAdapter(rig.adapter.get());
  int queries = 0;
  look.setFetch(
      [&queries](std::string) -> boost::asio::awaitable<PC::Reply> {
        ++queries;
        co_return PC::Reply{200, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:3\r\n"};
      },
      "https://range.example/range/");
  look.check();
  rig.flush();
  EXPECT_EQ(queries, 0) << "no query for an empty field";
  look.setPassword(QStringLiteral("password"));
  look.check();
  // The second call comes before the flush has let the first one finish, and it must not start
  // another query.
  look.check();
  rig.flush();
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(look.outcome(), 0);
  EXPECT_FALSE(look.working());
  // A result belongs to the password it was made for, so editing the field puts the outcome back
  // to -1, none.
  look.setPassword(QStringLiteral("password!"));
  EXPECT_EQ(look.outcome(), -1);
}

}  // namespace
}  // namespace narrowSettingsTest
}  // namespace wren::ui
