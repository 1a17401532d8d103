// The protection page's rules as tables: the headline count and its one fix, the tiles that follow
// the kill switch (local network access bound inverted), the packet size and its lock, the version
// line, and the auto-connect place row's label and items.
#include <gtest/gtest.h>

#include "DesktopModelRig.h"
#include "core/store/NetworkCountry.h"
#include "ui/protection/AutoConnectPlaceLook.h"
#include "ui/protection/ProtectionLook.h"
#include "ui/protection/ProtectionRules.h"

namespace wren::ui {
namespace protectionPageTest {
namespace {

using Kind = TunnelState::Kind;
using Fix = ProtectionRules::Fix;
using FixKind = ProtectionRules::FixKind;

// Each row goes through the same chain: checks() builds the three entries, onCount() counts those
// that are on, title() and line() word the result, and fix() picks the single offer. fix()
// receives only auto-connect and tracker blocking, so the kill switch cannot reach it. With both
// of those off, auto-connect comes first, as the second and third rows show.
TEST(ProtectionRules, CountTitleLineAndTheOneFix) {
  struct Case {
    bool killSwitch;
    std::optional<bool> dns;  // none: signed out
    bool autoConnect;
    int on;
    std::string title;
    // Empty does not mean that everything is on: the last two rows stand at 2 of 3 and still offer
    // nothing.
    std::optional<FixKind> fix;
    std::string line;
  };
  const Case cases[] = {
      {true, true, true, 3, "Fully protected", {}, "Every protection Wren offers is working for you."},
      {false, false, false, 0, "0 of 3 protections on", FixKind::autoConnect, "Auto-connect is off."},
      {true, false, false, 1, "1 of 3 protections on", FixKind::autoConnect, "Auto-connect is off."},
      {true, false, true, 2, "2 of 3 protections on", FixKind::trackers, "Tracker blocking is off."},
      // The kill switch is never offered as a fix.
      {false, true, true, 2, "2 of 3 protections on", {}, "Turn on the ones below for the strongest protection."},
      // Signed out: trackers count as off, but no tracker fix.
      {true, std::nullopt, true, 2, "2 of 3 protections on", {}, "Turn on the ones below for the strongest protection."},
  };
  for (const auto& c : cases) {
    const auto checks = ProtectionRules::checks(c.killSwitch, c.dns, c.autoConnect);
    // Ends the test before the indexed reads below, which would run past the end of a shorter
    // list.
    ASSERT_EQ(checks.size(), 3u);
    // The order is part of the contract, as callers read the checks by position: the first
    // ProtectionLook test takes index 1 for tracker blocking.
    EXPECT_EQ(checks[0].name, "Kill switch");
    EXPECT_EQ(checks[1].name, "Tracker blocking");
    EXPECT_EQ(checks[2].name, "Auto-connect");
    const int on = ProtectionRules::onCount(checks);
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(ProtectionRules::title(on, 3), c.title);
    const auto fix = ProtectionRules::fix(c.autoConnect, c.dns);
    EXPECT_EQ(fix ? std::optional(fix->kind) : std::nullopt, c.fix) << c.title;
    // Neither argument is enough alone. Without a fix, three on gives the praise, while two on
    // points to the tiles below.
    EXPECT_EQ(ProtectionRules::line(on == 3, fix), c.line) << c.title;
  }
}

TEST(ProtectionRules, TileLinesPacketSizeAndVersion) {
  // The first argument is the kill switch, the second is the block and not the access, so true,
  // true reads as blocked. Without the kill switch even a stored block gives way to the hint.
  EXPECT_EQ(ProtectionRules::lanLine(true, true), "Blocked while connected");
  EXPECT_EQ(ProtectionRules::lanLine(true, false), "Printers and casting stay available");
  EXPECT_EQ(ProtectionRules::lanLine(false, true), "Turn on the kill switch to change this");
  // This tile depends on the kill switch the other way round: here it is the switch being on that
  // locks it.
  EXPECT_EQ(ProtectionRules::localSitesLine(true), "Turn off the kill switch to change this");
  EXPECT_EQ(ProtectionRules::localSitesLine(false), "Banks and local sites use your normal connection");
  // The two lookups treat an unlisted size differently. For 1500, packetIndex() answers -1, no
  // option, while packetExplanation() falls back to the words for 1380.
  const std::tuple<std::int64_t, int, std::string> sizes[] = {
      {1280, 0, "1280 bytes · for networks where pages stall"},
      {1380, 1, "1380 bytes · recommended"},
      {1420, 2, "1420 bytes · for a clean home Wi\u2011Fi"},
      {1500, -1, "1380 bytes · recommended"},
      {0, -1, "1380 bytes · recommended"},
  };
  for (const auto& [size, index, text] : sizes) {
    EXPECT_EQ(ProtectionRules::packetIndex(size), index) << size;
    EXPECT_EQ(ProtectionRules::packetExplanation(size), text) << size;
  }
  EXPECT_EQ(ProtectionRules::versionLine(std::string("2.4.1")), "Wren VPN 2.4.1 · Wren Secure");
  // Without a version the words around it stay as they are, hence the two spaces before the dot.
  EXPECT_EQ(ProtectionRules::versionLine(std::nullopt), "Wren VPN  · Wren Secure");
  // The limit belongs to the wide side; the two calls hold it from below and at the value itself.
  EXPECT_FALSE(ProtectionRules::wide(599));
  EXPECT_TRUE(ProtectionRules::wide(600));
  EXPECT_TRUE(ProtectionRules::spins(true, false));
  EXPECT_FALSE(ProtectionRules::spins(true, true)) << "reduce motion keeps the ring still";
  EXPECT_FALSE(ProtectionRules::spins(false, false));
}

// Runs the offered fix twice, taking the count from one to three. The second fix goes through the
// service, so its result shows only after the flush.
TEST(ProtectionLook, TheFixRunsAndTheNextOneFollows) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  auto account = AppModelScenes::sampleAccount();
  account.dnsBlocking = false;
  rig.model().setAccount(account);
  // The service gets the same account as the model, so both agree that tracker blocking is off
  // before the fix.
  rig.rig.api.dnsAccount = account;
  rig.model().setAutoConnect(false);
  rig.model().setKillSwitch(true);
  rig.flush();
  ProtectionLook look;
  look.setAdapter(rig.adapter.get());
  // Only the kill switch counts here; the other two were turned off above.
  EXPECT_EQ(look.onCount(), 1);
  EXPECT_EQ(look.fixLabel(), QStringLiteral("Turn on auto-connect"));
  look.runFix();
  rig.flush();
  EXPECT_TRUE(rig.model().autoConnect());
  EXPECT_EQ(look.fixLabel(), QStringLiteral("Turn on tracker blocking"));
  EXPECT_EQ(look.title(), QStringLiteral("2 of 3 protections on"));
  // Forgets the calls made during the setup and the first fix, so the count below belongs to the
  // second fix alone.
  rig.rig.api.calls.clear();
  look.runFix();
  rig.flush();
  EXPECT_EQ(std::count(rig.rig.api.calls.begin(), rig.rig.api.calls.end(), "setDnsBlocking"), 1);
  EXPECT_TRUE(look.trackers()) << "the account the service returned is shown";
  EXPECT_TRUE(look.allOn());
  EXPECT_FALSE(look.hasFix());
  EXPECT_TRUE(look.spinning());
  // Reduce motion wins over the full count: all three protections are still on here.
  look.setReduceMotion(true);
  EXPECT_FALSE(look.spinning());
  const auto chip = look.checks().at(1).toMap();
  EXPECT_EQ(chip.value(QStringLiteral("accessibleName")).toString(), QStringLiteral("Tracker blocking: On"));
}

// The setters are called directly, as if a click had got through a disabled tile. Each must check
// its own rule and leave the model alone. The kill switch decides which tile is live: local
// network access needs it on, local sites needs it off.
TEST(ProtectionLook, SwitchesFollowTheKillSwitchAndRefuseWhatTheyShowDisabled) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  ProtectionLook look;
  look.setAdapter(rig.adapter.get());

  rig.model().setKillSwitch(false);
  rig.model().setBlockLan(false);
  rig.flush();
  EXPECT_TRUE(look.lanAccess()) << "local network access shows the inverse of blockLan";
  // Accepted, this would store blockLan as true, because access and block are opposites.
  look.setLanAccess(false);
  EXPECT_FALSE(rig.model().blockLan()) << "disabled without the kill switch";
  EXPECT_TRUE(look.localSitesEnabled());
  look.setLocalSites(false);
  // The choice is optional, so a stored false can be told from no choice at all.
  EXPECT_EQ(rig.model().localSitesChoice(), std::optional<bool>(false)) << "an explicit choice";

  look.setKillSwitch(true);
  rig.flush();
  EXPECT_TRUE(rig.model().killSwitch());
  // The same call as before is now accepted, and access false becomes blockLan true.
  look.setLanAccess(false);
  EXPECT_TRUE(rig.model().blockLan());
  EXPECT_EQ(look.lanLine(), QStringLiteral("Blocked while connected"));
  EXPECT_FALSE(look.localSitesEnabled());
  // The false chosen earlier must survive both the kill switch going on and this refused call.
  look.setLocalSites(true);
  EXPECT_EQ(rig.model().localSitesChoice(), std::optional<bool>(false)) << "disabled with the kill switch";
  EXPECT_EQ(look.localSitesLine(), QStringLiteral("Turn off the kill switch to change this"));

  // Tracker blocking cannot be flipped while busy or signed out.
  rig.rig.api.calls.clear();
  // The scene is still signed in, so busy is the reason for the refusal.
  rig.model().setBusy(true);
  rig.flush();
  EXPECT_FALSE(look.trackersEnabled());
  look.setTrackers(true);
  // Gives a wrongly started request the chance to appear among the calls; without it, a count of
  // zero would prove little.
  rig.flush();
  EXPECT_EQ(std::count(rig.rig.api.calls.begin(), rig.rig.api.calls.end(), "setDnsBlocking"), 0);
  rig.scene(ModelScene::signedOut);
  EXPECT_FALSE(look.trackersEnabled());
  // Another fix may be on offer while signed out, so only the tracker fix is ruled out.
  EXPECT_FALSE(look.hasFix() && look.fixLabel() == QStringLiteral("Turn on tracker blocking"));
}

// The size starts at 1380 and index 0 asks for 1280, so the stored value tells whether the setter
// obeyed. A rig for each row keeps one row's size out of the next.
TEST(ProtectionLook, PacketSizeLocksWhileTheTunnelIsOnOrBusy) {
  const std::pair<Kind, bool> cases[] = {{Kind::disconnected, false}, {Kind::failed, false},     {Kind::connecting, true},
                                         {Kind::connected, true},     {Kind::reasserting, true}, {Kind::disconnecting, true}};
  for (auto [kind, locked] : cases) {
    test::DesktopModelRig rig;
    rig.scene(ModelScene::signedIn);
    rig.model().setPacketSize(1380);
    rig.rig.tunnel.setState(TunnelState::of(kind));
    rig.flush();
    ProtectionLook look;
    look.setAdapter(rig.adapter.get());
    EXPECT_EQ(look.packetLocked(), locked) << static_cast<int>(kind);
    look.setPacketIndex(0);
    EXPECT_EQ(rig.model().packetSize(), locked ? 1380 : 1280) << static_cast<int>(kind);
    // No flush comes between the write and this read: the summary has to follow the model at once.
    EXPECT_EQ(look.packetSummary(), locked ? QStringLiteral("Packet size · 1380") : QStringLiteral("Packet size · 1280"));
  }
}

TEST(ProtectionLook, TheLocalSitesTileNeedsANetworkCountry) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  ProtectionLook look;
  look.setAdapter(rig.adapter.get());
  EXPECT_FALSE(look.showLocalSites());
  test::DesktopModelRig known;
  // Stored before the look attaches, and stamped with the rig's own clock so that it is new in the
  // rig's time.
  NetworkCountry::remember(std::string("IR"), known.rig.keychain, known.rig.clock.wallNow());
  known.scene(ModelScene::signedIn);
  ProtectionLook look2;
  look2.setAdapter(known.adapter.get());
  // The network's country is read on the blocking pool and published; the tile follows it.
  look2.showLocalSites();
  // The first call's answer is ignored because the read may not have finished; after the flush it
  // is settled.
  known.flush();
  EXPECT_TRUE(look2.showLocalSites());
}

// Fills only the fields these label rows need. Servers are online unless a caller says otherwise.
FleetServer place(std::string id, std::string country, std::string name, std::string status = "online") {
  FleetServer s;
  s.id = std::move(id);
  s.country = std::move(country);
  s.name = std::move(name);
  s.status = std::move(status);
  return s;
}

TEST(AutoConnectPlace, TheLabelOfEachChoice) {
  const std::vector<FleetServer> places = {place("de-1", "DE", "Frankfurt"), place("de-2", "DE", "Berlin"),
                                           place("nl-1", "NL", "")};
  // A pick is resolved by the whole id and labelled by its country alone. With de-1 and de-2
  // present, pick:de-2 gives Germany, while pick:de-10 must not match de-1 by its beginning. Case
  // counts too, so Fastest is not fastest.
  const std::pair<const char*, const char*> cases[] = {
      {"last", "Last used place"},     {"", "Last used place"},         {"fastest", "Fastest place"},
      {"pick:de-2", "Germany"},        {"pick:nl-1", "Netherlands"},    {"pick:gone", "Last used place"},
      {"pick:", "Last used place"},    {"pick:de-10", "Last used place"}, {"Fastest", "Last used place"},
  };
  for (auto [choice, label] : cases) EXPECT_EQ(AutoConnectPlaceLook::label(choice, places), label) << choice;
  // List items add the name, since Frankfurt and Berlin would otherwise both read Germany.
  EXPECT_EQ(AutoConnectPlaceLook::itemLabel(places[0]), "Germany · Frankfurt");
  EXPECT_EQ(AutoConnectPlaceLook::itemLabel(places[2]), "Netherlands") << "an empty name leaves the country alone";
}

// The label is resolved against the present fleet while the choice stays as stored, so a server
// that drops out changes the words and not the setting.
TEST(AutoConnectPlace, APickGoneOfflineReadsAsLastUsedAndComesBack) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  AutoConnectPlaceLook look;
  look.setAdapter(rig.adapter.get());
  EXPECT_EQ(look.current(), QStringLiteral("Last used place"));
  EXPECT_EQ(look.places().size(), 3) << "only the online servers";
  look.choosePlace(QStringLiteral("us-1"));  // under maintenance: not offered
  EXPECT_EQ(rig.model().autoConnectChoice(), "last");
  look.choosePlace(QStringLiteral("de-1"));
  rig.flush();
  EXPECT_EQ(rig.model().autoConnectChoice(), "pick:de-1");
  EXPECT_EQ(look.current(), QStringLiteral("Germany"));
  auto fleet = rig.model().fleet();
  // Relies on de-1 standing second in the sample fleet; with another server marked, the label
  // would stay at Germany.
  fleet[1].status = "offline";
  rig.model().setFleet(fleet);
  rig.flush();
  EXPECT_EQ(look.current(), QStringLiteral("Last used place"));
  EXPECT_EQ(rig.model().autoConnectChoice(), "pick:de-1") << "the stored pick is kept";
  fleet[1].status = "online";
  rig.model().setFleet(fleet);
  rig.flush();
  EXPECT_EQ(look.current(), QStringLiteral("Germany"));
  look.chooseFastest();
  EXPECT_EQ(look.current(), QStringLiteral("Fastest place"));
}

}  // namespace
}  // namespace protectionPageTest
}  // namespace wren::ui
