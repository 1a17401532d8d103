// The connect page over the app model's fakes in virtual time: the centre column's texts per scene,
// the slow flag, the pause line pausing for five minutes and the tunnel coming back, the side
// column's rates from the tunnel's counters (and none once it is off), the details page's address
// and its copy, the icon rail, the tray map strip, and the page in QML: both layouts and the three
// orb sizes, the other-VPN watch kept across a layout change and stopped when the page is left.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include "ConnectRig.h"
#include "DesktopModelRig.h"
#include "app/othervpn/ForeignTunnelWatch.h"
#include "core/format/ByteFormat.h"
#include "core/text/TextLookup.h"
#include "ui/UiHarness.h"
#include "ui/connect/ConnectLook.h"
#include "ui/connect/ConnectionDetailsLook.h"
#include "ui/connect/ConnectionPanelLook.h"
#include "ui/connect/DashboardSideLook.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/connect/RailLook.h"
#include "ui/connect/TrayMapLook.h"

namespace wren::ui {
namespace connectPageTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// The shown one of the items named `name` (both layouts hold the same views; one is hidden).
QQuickItem* shown(test::Scene& scene, const char* name) {
  // findChildren walks the whole item tree, so it returns the copies from both layouts. isVisible
  // is the effective visibility, false when an ancestor is hidden, which drops the hidden layout's
  // copy. The result is null when no copy shows, so a caller must check it before use.
  for (auto* item : scene.rootItem()->findChildren<QQuickItem*>(QString::fromUtf8(name))) {
    if (item->isVisible()) return item;
  }
  return nullptr;
}

// Walks one look object through signed out, signed in, connected and kill switch on, without
// making it anew, so the texts have to follow the model's changes and not just its state at
// setAdapter.
TEST(ConnectLookScenes, TitleMenuAndPauseFollowTheModel) {
  test::DesktopModelRig rig;
  ConnectLook look;
  look.setAdapter(rig.adapter.get());

  rig.scene(ModelScene::signedOut);
  EXPECT_EQ(look.title(), QStringLiteral("Sign in to connect"));
  EXPECT_EQ(look.detail(), QStringLiteral("Click Connect to sign in"));
  EXPECT_FALSE(look.menuFastest());
  // Signed out there is no selected server to name, so the menu's subtitle is expected to be the
  // first public location.
  const auto& first = rig.model().publicLocations().front();
  EXPECT_EQ(look.menuSubtitle().toStdString(), first.name);
  EXPECT_FALSE(look.canPause());
  EXPECT_EQ(look.orbHelp(), QStringLiteral("Connect (Ctrl+K)"));

  rig.scene(ModelScene::signedIn);
  EXPECT_EQ(look.title(), QStringLiteral("Not connected"));
  EXPECT_TRUE(look.menuFastest());
  EXPECT_EQ(look.menuItems().size(), static_cast<qsizetype>(AppModelScenes::sampleFleet().size()));
  // Counts the checks instead of stopping at the first, so a menu with none checked fails as well
  // as one with two.
  int checked = 0;
  for (const auto& v : look.menuItems()) checked += v.toMap().value(QStringLiteral("checked")).toBool() ? 1 : 0;
  EXPECT_EQ(checked, 1) << "only the selected location is checked";
  EXPECT_EQ(look.menuSubtitle().toStdString(), rig.model().selectedServer()->name);

  // The state is set on the fake tunnel, not on the look. The flush lets the change travel through
  // the model and the adapter before the texts are read.
  rig.rig.tunnel.setState(TunnelState::of(K::connected));
  rig.flush();
  EXPECT_EQ(look.title(), QStringLiteral("You\u2019re protected"));
  EXPECT_TRUE(look.canPause());
  EXPECT_EQ(look.orbHelp(), QStringLiteral("Disconnect (Ctrl+K)"));
  // The tunnel stays connected here, so the kill switch alone has to take the pause away.
  rig.model().setKillSwitch(true);
  rig.flush();
  EXPECT_FALSE(look.canPause()) << "no pause with the kill switch on";
}

TEST(ConnectLookScenes, PauseChipTitles) {
  EXPECT_EQ(ConnectLook::pauseTitle(5), QStringLiteral("5 min"));
  EXPECT_EQ(ConnectLook::pauseTitle(15), QStringLiteral("15 min"));
  EXPECT_EQ(ConnectLook::pauseTitle(60), QStringLiteral("1 hour"));
}

// The line needs both the connected state and a start date. The rows take away one of the two at a
// time, and the text is then empty rather than a zero time.
TEST(ConnectLookScenes, ConnectedLineOnlyWhileOnWithADate) {
  const Clock::WallTime since{std::chrono::seconds(1000)};
  struct Case {
    K kind;
    std::optional<Clock::WallTime> since;
    const char* text;
  } const cases[] = {
      {K::connected, since, "Connected 01:02:03"},
      {K::connected, std::nullopt, ""},
      {K::connecting, since, ""},
      {K::disconnected, since, ""},
  };
  for (const auto& c : cases) {
    // 3723 s is 1 x 3600 + 2 x 60 + 3, hence 01:02:03. The extra 400 ms shows that a part of a
    // second is dropped, not rounded up.
    EXPECT_EQ(ConnectLook::connectedLineFor(TunnelState::of(c.kind), c.since, since + 3723s + 400ms),
              QString::fromUtf8(c.text));
  }
}

TEST(ConnectLookScenes, SlowAfterSixSecondsOfConnectingAndResetByAnyChange) {
  test::DesktopModelRig rig;
  // The adapter must run on the rig's clock, or the advances below would not move the look's
  // timer.
  rig.adapter->setClock(&rig.rig.clock);
  rig.scene(ModelScene::signedIn);
  ConnectLook look;
  look.setAdapter(rig.adapter.get());
  // The timer runs for an active page, so without this call the slow flag would not come up below.
  look.setActive(true);
  rig.rig.tunnel.setState(TunnelState::of(K::connecting));
  rig.flush();
  EXPECT_EQ(look.detail(), QStringLiteral("Connecting securely\u2026"));
  // 5900 ms and then 100 ms more make exactly 6000 ms: the flag is still down just short of six
  // seconds and up at the limit itself.
  rig.rig.clock.advance(5900ms);
  rig.flush();
  EXPECT_FALSE(look.slow());
  rig.rig.clock.advance(100ms);
  rig.flush();
  EXPECT_TRUE(look.slow());
  EXPECT_EQ(look.detail(), QStringLiteral("Still connecting. The first connection can take a few seconds."));
  // Reasserting is also a state of waiting for the tunnel, yet moving to it from connecting clears
  // the flag and starts the count again.
  rig.rig.tunnel.setState(TunnelState::of(K::reasserting));
  rig.flush();
  EXPECT_FALSE(look.slow()) << "a change of the shown state starts over";
  // A page that is not shown runs no timer.
  look.setActive(false);
  // Ten seconds is past the six-second limit, so a timer still running after setActive(false)
  // would have raised the flag.
  rig.rig.clock.advance(10s);
  rig.flush();
  EXPECT_FALSE(look.slow());
}

// Runs a pause from the page's call to the reconnect: the look pauses through the model, the
// tunnel gets one disconnect, and virtual time then runs until the model connects again by itself.
TEST(ConnectLookScenes, ThePauseLinePausesFiveMinutesAndTheTunnelComesBack) {
  wren::test::ConnectRig rig;
  rig.tunnel.setState(TunnelState::of(K::connected));
  auto model = rig.up();
  model->setSelectedServerId(std::string("a"));
  // Three servers have cached plans, so the final check on server "a" shows that the comeback
  // keeps the selection and does not take just any usable plan.
  for (std::string id : {"a", "b", "c"}) rig.cache(rig.plan(id, "", 1s));
  SharedStore::save(rig.plan("a", "", 1s), rig.keychain);
  // The model learns of the saved plan as at start-up: the page reads the model, never the store.
  rig.run(model->restoreStored());
  rig.tunnel.disconnectStops = true;
  // The look keeps a pointer to this adapter. Locals are destroyed in reverse order, so declaring
  // the adapter first keeps it alive for as long as the look.
  ModelAdapter adapter(model, rig.io.get_executor());
  adapter.setClock(&rig.clock);
  ConnectLook look;
  look.setAdapter(&adapter);
  // This test uses ConnectRig directly, so it runs the Qt event queue by hand. Without it the look
  // could still show its state from before the adapter's news.
  QCoreApplication::processEvents();
  ASSERT_TRUE(look.canPause());
  // Taken before the pause, so the lateness below is measured from the moment of the click.
  const auto start = rig.clock.wallNow();
  look.pause(5);
  rig.settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.tunnel.disconnects, 1);
  EXPECT_FALSE(look.canPause()) << "the line goes while paused";
  EXPECT_TRUE(look.detail().startsWith(QStringLiteral("Back on at"))) << look.detail().toStdString();
  // The two hours are virtual and only bound the wait. They are far above five minutes, so a late
  // reconnect is still found and then fails the lateness check with its figure.
  ASSERT_TRUE(rig.runUntil([&] { return !rig.tunnel.connects.empty(); }, 2h));
  const auto late = rig.clock.wallNow() - (start + 5min);
  // Coming back early would cut the pause short, so the lateness may not be negative. Up to one
  // second over is allowed.
  EXPECT_GE(late, 0s);
  EXPECT_LE(late, 1s);
  EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "a");
}

// A rate is the difference of two readings over the time between them, so the test goes through no
// reading, one reading and two, and then checks that ending the tunnel clears the rate and stops
// the sampling.
TEST(DashboardSideRates, FromTheCountersWhileOnAndNoneOnceOff) {
  test::DesktopModelRig rig;
  rig.adapter->setClock(&rig.rig.clock);
  rig.scene(ModelScene::signedIn);
  DashboardSideLook side;
  side.setAdapter(rig.adapter.get());
  side.setActive(true);
  rig.flush();
  EXPECT_EQ(rig.rig.tunnel.counterReads, 0) << "off: no counters are asked for";
  EXPECT_EQ(side.rxText(), QStringLiteral("\u2014"));

  // The counters are set before the state, because the first reading is taken as soon as the
  // connected state arrives. It gives the base of 0 bytes for the rate below.
  rig.rig.tunnel.counters = ModelTunnel::Counters{0, 0};
  rig.rig.tunnel.setState(TunnelState::of(K::connected));
  rig.flush();
  EXPECT_EQ(rig.rig.tunnel.counterReads, 1);
  EXPECT_FALSE(side.ratesKnown()) << "one reading is no rate";
  // From 0 to 2048 bytes received in one second is 2048 bytes a second. The first counter is the
  // received one.
  rig.rig.tunnel.counters = ModelTunnel::Counters{2048, 1024};
  rig.rig.clock.advance(1s);
  rig.flush();
  EXPECT_TRUE(side.ratesKnown());
  EXPECT_EQ(side.rxText().toStdString(), L(formatRate(2048)));
  EXPECT_EQ(side.rxAccessible().toStdString(), "Download " + L(formatRate(2048)));
  EXPECT_TRUE(side.showRates());

  rig.rig.tunnel.setState(TunnelState::of(K::disconnected));
  rig.flush();
  EXPECT_EQ(side.rxText(), QStringLiteral("\u2014")) << "no speed outlives the tunnel";
  EXPECT_EQ(side.rxAccessible(), QStringLiteral("Download none"));
  // The count is noted after the disconnect has been flushed, so a last reading during the change
  // would not matter. Five more seconds must then add none.
  const int reads = rig.rig.tunnel.counterReads;
  rig.rig.clock.advance(5s);
  rig.flush();
  EXPECT_EQ(rig.rig.tunnel.counterReads, reads) << "sampling ended with the tunnel";
  EXPECT_EQ(side.warning(), QStringLiteral("Not protected"));
}

TEST(DashboardSideRules, AddressAndSwitches) {
  struct Case {
    K kind;
    std::optional<std::string> ip;
    const char* text;
  } const cases[] = {
      {K::connecting, "1.2.3.4", "\u2026"}, {K::reasserting, "1.2.3.4", "\u2026"}, {K::connected, "1.2.3.4", "1.2.3.4"},
      {K::disconnected, std::nullopt, "\u2014"}, {K::disconnecting, "", "\u2014"},
  };
  // While the tunnel is coming up, a known address is held back behind an ellipsis, since it may
  // be about to change. An empty address counts as none and gives the dash, as a missing one does.
  for (const auto& c : cases) {
    EXPECT_EQ(DashboardSideLook::addressFor(TunnelState::of(c.kind), c.ip), QString::fromUtf8(c.text));
  }
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  DashboardSideLook side;
  side.setAdapter(rig.adapter.get());
  EXPECT_TRUE(side.cardShown());
  // Set through the side column, so this checks the path to the model as well as the effect on the
  // local sites line, which the kill switch disables.
  side.setKillSwitch(true);
  rig.flush();
  EXPECT_TRUE(rig.model().killSwitch());
  EXPECT_FALSE(side.localSitesEnabled());
  const auto choice = rig.model().localSitesChoice();
  // Asks for the opposite of the present value, so the call would be a real change whatever the
  // default is. The model's choice must still stay as it was.
  side.setLocalSitesOn(!side.localSitesOn());
  rig.flush();
  EXPECT_EQ(rig.model().localSitesChoice(), choice) << "a disabled line cannot be flipped";
  EXPECT_LE(side.rows().size(), 4);
}

// Checks the static rules first and then the same rule through a live look and the clipboard. An
// address can be copied when it is not empty and the tunnel is not on its way up; while
// disconnecting it still can.
TEST(ConnectionDetailsRules, CopiesOnlyARealAddress) {
  struct Case {
    K kind;
    std::optional<std::string> ip;
    bool copyable;
    const char* text;
  } const cases[] = {
      {K::connected, "203.0.113.7", true, "203.0.113.7"},
      {K::connecting, "203.0.113.7", false, "Checking\u2026"},
      {K::reasserting, "203.0.113.7", false, "Checking\u2026"},
      {K::disconnecting, "203.0.113.7", true, "203.0.113.7"},
      {K::disconnected, std::nullopt, false, "Checking\u2026"},
      {K::disconnected, "", false, "Checking\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectionDetailsLook::copyable(TunnelState::of(c.kind), c.ip), c.copyable);
    EXPECT_EQ(ConnectionDetailsLook::addressFor(TunnelState::of(c.kind), c.ip), c.text);
  }
  // The comma is put in only when both parts are there, so a missing city or country leaves no
  // stray separator.
  EXPECT_EQ(ConnectionDetailsLook::locationText("", "Germany"), "Germany");
  EXPECT_EQ(ConnectionDetailsLook::locationText("Berlin", "Germany"), "Berlin, Germany");
  EXPECT_EQ(ConnectionDetailsLook::locationText("Berlin", ""), "Berlin");

  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  ConnectionDetailsLook look;
  look.setAdapter(rig.adapter.get());
  rig.rig.tunnel.setState(TunnelState::of(K::connecting));
  rig.flush();
  // A known text goes on the clipboard first, so that a copy that should not happen can be seen.
  // copy() is called directly, which tests its own guard and not merely a disabled button.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  look.copy();
  EXPECT_FALSE(look.canCopy());
  EXPECT_FALSE(look.copied());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "\"Checking…\" is never copied";
  rig.rig.tunnel.setState(TunnelState::of(K::connected));
  rig.flush();
  // ASSERT ends the test here if nothing can be copied, before shownIP() is dereferenced below.
  ASSERT_TRUE(look.canCopy());
  look.copy();
  EXPECT_TRUE(look.copied());
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *rig.model().shownIP());
  EXPECT_EQ(look.headline(), QStringLiteral("Websites see"));
}

TEST(ConnectionDetailsRules, CountersOncePerSecondWhileOnAndKeptWhileOff) {
  test::DesktopModelRig rig;
  rig.adapter->setClock(&rig.rig.clock);
  rig.scene(ModelScene::signedIn);
  ConnectionDetailsLook look;
  look.setAdapter(rig.adapter.get());
  look.setActive(true);
  rig.flush();
  EXPECT_EQ(rig.rig.tunnel.counterReads, 0);
  EXPECT_EQ(look.downloaded(), QStringLiteral("\u2014"));
  rig.rig.tunnel.counters = ModelTunnel::Counters{1 << 20, 2048};
  // The tunnel began 65 s ago and the clock then moves 1 s, so the duration reads 66 s, or
  // 00:01:06.
  rig.rig.tunnel.since = rig.rig.clock.wallNow() - 65s;
  rig.rig.tunnel.setState(TunnelState::of(K::connected));
  rig.flush();
  rig.rig.clock.advance(1s);
  rig.flush();
  EXPECT_GE(rig.rig.tunnel.counterReads, 1);
  EXPECT_EQ(look.downloaded().toStdString(), L(formatBytes(1 << 20)));
  EXPECT_TRUE(look.figuresShown());
  EXPECT_EQ(look.connectedFor(), QStringLiteral("00:01:06"));
  rig.rig.tunnel.setState(TunnelState::of(K::disconnected));
  rig.flush();
  const int reads = rig.rig.tunnel.counterReads;
  rig.rig.clock.advance(3s);
  rig.flush();
  EXPECT_EQ(rig.rig.tunnel.counterReads, reads);
  // The details page keeps the last byte counts after the tunnel ends and reports them as not
  // shown, unlike the connection panel, which goes back to the dash.
  EXPECT_EQ(look.downloaded().toStdString(), L(formatBytes(1 << 20))) << "the last pair stays";
  EXPECT_FALSE(look.figuresShown());
  EXPECT_EQ(look.headline(), QStringLiteral("Websites see your real IP"));
  EXPECT_EQ(look.locationLine(), QStringLiteral("Your network"));
}

TEST(ConnectionPanelRules, FirstReadingFillsTheBytesThenTheRatesFollow) {
  struct Case {
    K kind;
    std::optional<std::string> ip;
    const char* text;
  } const cases[] = {
      {K::connecting, "1.2.3.4", "Connecting\u2026"}, {K::reasserting, std::nullopt, "Connecting\u2026"},
      {K::connected, "1.2.3.4", "1.2.3.4"},          {K::disconnected, std::nullopt, "\u2014"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionPanelLook::addressFor(TunnelState::of(c.kind), c.ip), c.text);
  // A ping needs both the flag and a measured value. With either missing the text is the dash,
  // even if an old value of 42 is at hand.
  EXPECT_EQ(ConnectionPanelLook::pingFor(true, 42), QStringLiteral("42 ms"));
  EXPECT_EQ(ConnectionPanelLook::pingFor(false, 42), QStringLiteral("\u2014"));
  EXPECT_EQ(ConnectionPanelLook::pingFor(true, std::nullopt), QStringLiteral("\u2014"));

  test::DesktopModelRig rig;
  rig.adapter->setClock(&rig.rig.clock);
  rig.scene(ModelScene::signedIn);
  ConnectionPanelLook panel;
  panel.setAdapter(rig.adapter.get());
  panel.setActive(true);
  rig.rig.tunnel.counters = ModelTunnel::Counters{4096, 1024};
  rig.rig.tunnel.setState(TunnelState::of(K::connected));
  rig.flush();
  EXPECT_EQ(panel.downloaded().toStdString(), L(formatBytes(4096))) << "the first reading fills the bytes";
  EXPECT_EQ(panel.rxText(), QStringLiteral("\u2014")) << "while the rates wait for the second";
  // The received count grows by 1000 in one second, while the sent count stays at 1024. The sent
  // rate is therefore a real zero, formatted as a rate, and not the dash that means unknown.
  rig.rig.tunnel.counters = ModelTunnel::Counters{4096 + 1000, 1024};
  rig.rig.clock.advance(1s);
  rig.flush();
  EXPECT_EQ(panel.rxText().toStdString(), L(formatRate(1000)));
  EXPECT_EQ(panel.txText().toStdString(), L(formatRate(0)));
  EXPECT_EQ(panel.statusColour(), QStringLiteral("mint"));
  rig.rig.tunnel.setState(TunnelState::of(K::disconnected));
  rig.flush();
  EXPECT_EQ(panel.downloaded(), QStringLiteral("\u2014"));
  EXPECT_EQ(panel.rxText(), QStringLiteral("\u2014"));
}

TEST(RailRules, ItemsAndTheAccountItem) {
  using Tab = AppModel::Tab;
  struct Case {
    Tab tab;
    bool signedIn;
    const char* active;  // label of the active item, "" for none
    const char* last;
  } const cases[] = {
      {Tab::connect, true, "Connect", "Account"},       {Tab::skip, true, "Split tunnelling", "Account"},
      {Tab::account, true, "Account", "Account"},       {Tab::account, false, "", "Sign in"},
      {Tab::locations, false, "Locations", "Sign in"},
  };
  // The labels of the active items are joined into one string, so two active items give a text
  // that matches no row and none gives "". The account tab while signed out is the row with no
  // active item.
  for (const auto& c : cases) {
    auto items = RailLook::itemsFor(c.tab, c.signedIn);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items.back().label, c.last);
    std::string active;
    for (const auto& i : items) {
      if (i.active) active += std::string(i.label);
    }
    EXPECT_EQ(active, c.active);
  }
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedOut);
  RailLook look;
  look.setAdapter(rig.adapter.get());
  // Items are clicked by the integer value of their tab. Signed out, the account item leaves the
  // tab alone and files a sign-in request as the model's pending action.
  look.click(static_cast<int>(Tab::account));
  rig.flush();
  EXPECT_EQ(rig.model().tab(), Tab::connect) << "signed out, the account item does not switch";
  ASSERT_TRUE(rig.model().pendingAction().has_value());
  EXPECT_EQ(rig.model().pendingAction()->kind, AppModel::PendingAction::Kind::signIn);
  rig.scene(ModelScene::signedIn);
  look.click(static_cast<int>(Tab::account));
  EXPECT_EQ(rig.model().tab(), Tab::account);
}

// The adapter is attached before the first scene is set, so the strip has to follow the change to
// signed in. Reasserting counts as connecting for the strip.
TEST(TrayMapStrip, ShownWhileSignedInWithTheSelectedPin) {
  test::DesktopModelRig rig;
  TrayMapLook look;
  look.setAdapter(rig.adapter.get());
  rig.scene(ModelScene::signedOut);
  EXPECT_FALSE(look.shown());
  rig.scene(ModelScene::signedIn);
  EXPECT_TRUE(look.shown());
  EXPECT_FALSE(look.pins().isEmpty());
  EXPECT_EQ(look.selectedId().toStdString(), rig.model().selectedServer()->id);
  rig.rig.tunnel.setState(TunnelState::of(K::reasserting));
  rig.flush();
  EXPECT_TRUE(look.connecting());
}

// A watch whose passes find another tunnel, counted.
struct CountingWatch {
  // The detect source captures this, so the object must stay where it was built: a copy or a move
  // would leave the callback counting in the old one.
  explicit CountingWatch(Clock& clock, boost::asio::any_io_executor main)
      : foreign(clock, nullptr,
                ForeignTunnelWatch::Sources{
                    .ownAddress = [] { return std::optional<std::string>(); },
                    .busy = [] { return false; },
                    .detect =
                        [this](const std::optional<std::string>&, bool) {
                          ++passes;
                          return std::vector<std::string>{"tun9"};
                        },
                    .identify = {},
                }),
        watch(foreign, std::move(main), {}) {}
  // Members are built in this order: the counter before the watch whose passes raise it, and
  // foreign before the OtherVpnWatch that is constructed from it.
  int passes = 0;
  ForeignTunnelWatch foreign;
  OtherVpnWatch watch;
};

// The connect page (900 x 600, signed in) with a counting other-VPN watch handed in.
struct WatchedConnectPage {
  // The scene is already built, with a null adapter, when this body runs. The clock and the watch
  // go on the adapter before the page gets it, so the page starts with the counting watch in
  // place.
  WatchedConnectPage() {
    rig.adapter->setClock(&rig.rig.clock);
    rig.adapter->setOtherVpn(&other.watch);
    rig.scene(ModelScene::signedIn);
    page->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
    rig.flush();
    scene.settle();
  }
  // Members go in reverse order, so other is destroyed before the rig. Clearing the pointer first
  // keeps the adapter from holding a watch that is gone.
  ~WatchedConnectPage() { rig.adapter->setOtherVpn(nullptr); }
  // The order of these members matters: other takes the rig's clock and executor, page is looked
  // up in scene, and the tests' structured bindings name the members by position.
  test::DesktopModelRig rig;
  CountingWatch other{rig.rig.clock, rig.rig.io.get_executor()};
  test::Scene scene{QStringLiteral("Item { ConnectPage { objectName: \"page\"; anchors.fill: parent; adapter: null; title: \"Connect\" } }"),
                    900, 600};
  QQuickItem* page = scene.item("page");
};

TEST(ConnectPageScene, LayoutsOrbSizesAndTheWatchAcrossALayoutChange) {
  WatchedConnectPage w;
  auto& [rig, other, scene, page] = w;
  EXPECT_TRUE(other.watch.watching());

  struct Case {
    int width, height;
    const char* layout;
    double orb;
  } const cases[] = {{900, 600, "wideLayout", 210}, {760, 559, "wideLayout", 168}, {759, 800, "stackedLayout", 160}};
  // Widths 760 and 759 sit on either side of the change from the wide to the stacked layout. The
  // 559-high window shows that the wide layout also has a smaller orb, 168 instead of 210.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    scene.window().resize(c.width, c.height);
    scene.rootItem()->setSize(QSizeF(c.width, c.height));
    scene.settle();
    auto* dash = scene.item("dashboard");
    EXPECT_EQ(dash->property("wide").toBool(), std::string(c.layout) == "wideLayout");
    auto* orb = shown(scene, "orb");
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->property("diameter").toDouble(), c.orb);
    EXPECT_TRUE(other.watch.watching()) << "the watch keeps running across a layout change";
  }
  // Three passes in a row raise the line; the page shows it in place of the detail.
  rig.rig.clock.advance(11s);
  // The flush runs the passes that came due in those 11 s, and the settle then lets the page draw
  // the line they raised.
  rig.flush();
  scene.settle();
  EXPECT_GE(other.passes, 3);
  EXPECT_TRUE(other.watch.anotherVPN());
  EXPECT_NE(shown(scene, "otherVpnLine"), nullptr);

  // A closed window stops the watch and every loop of the page, the orb's busy arc included.
  rig.rig.tunnel.setState(TunnelState::of(K::connecting));
  rig.flush();
  scene.settle();
  // Looked up again because the loop ended in the stacked layout. The spinning property tells that
  // the orb is busy, while animating tells whether its loop is running, which is why the latter is
  // checked once the window is hidden.
  auto* orb = shown(scene, "orb");
  ASSERT_NE(orb, nullptr);
  EXPECT_TRUE(orb->property("spinning").toBool());
  scene.window().hide();
  scene.settle();
  EXPECT_FALSE(other.watch.watching());
  EXPECT_FALSE(orb->property("animating").toBool());
  scene.window().show();
  scene.settle();
  EXPECT_TRUE(other.watch.watching());

  // Leaving the page stops the watch.
  page->setVisible(false);
  scene.settle();
  rig.flush();
  EXPECT_FALSE(other.watch.watching());
  // The 20 s that follow are longer than the 11 s that gave at least three passes above, so a
  // watch still running would show in the count.
  const int passes = other.passes;
  rig.rig.clock.advance(20s);
  rig.flush();
  EXPECT_EQ(other.passes, passes);
}

// The other-VPN line's "Why?" opens its help in a popup, made as the popup opens and gone once it
// closes, in either layout.
TEST(ConnectPageScene, WhyOpensTheOtherVpnHelpInEitherLayout) {
  WatchedConnectPage w;
  auto& [rig, other, scene, page] = w;
  // The button belongs to the other-VPN line, so the passes that raise the line have to run before
  // it can be found.
  rig.rig.clock.advance(11s);
  rig.flush();
  scene.settle();
  // Both layouts are tried in one scene. Each round must leave the popup closed, since the next
  // one begins by checking that no help exists.
  for (const QSize size : {QSize(900, 600), QSize(759, 800)}) {
    SCOPED_TRACE(size.width());
    scene.window().resize(size);
    scene.rootItem()->setSize(size);
    scene.settle();
    auto* why = shown(scene, "whyButton");
    ASSERT_NE(why, nullptr);
    auto* help = why->findChild<QObject*>(QStringLiteral("whyPopup"));  // the shown layout's (the old one's goes later)
    ASSERT_NE(help, nullptr);
    auto* content = help->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->property("item").value<QObject*>(), nullptr) << "no help while closed";
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, why->mapToScene(QPointF(why->width() / 2, why->height() / 2)).toPoint());
    scene.settle();
    EXPECT_TRUE(help->property("opened").toBool());
    auto* view = content->property("item").value<QQuickItem*>();
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->width(), 0);
    EXPECT_GT(view->height(), 0);
    auto* watch = help->property("other").value<QObject*>();
    ASSERT_NE(watch, nullptr);
    // Checked before the comparison, because two empty reasons would be equal too.
    EXPECT_FALSE(view->property("why").toString().isEmpty());
    EXPECT_EQ(view->property("why"), watch->property("why")) << "the help tells the watch's reason";
    EXPECT_EQ(view->property("openLabel"), watch->property("openLabel"));
    // The second click lands on the same point of the button. It must close the popup and not
    // close and reopen it, and the help item must be destroyed with it.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, why->mapToScene(QPointF(why->width() / 2, why->height() / 2)).toPoint());
    scene.settle();
    EXPECT_FALSE(help->property("visible").toBool()) << "a second click closes it";
    EXPECT_EQ(content->property("item").value<QObject*>(), nullptr);
  }
}

TEST(ConnectPageScene, DetailsOpenFromTheCardAndClose) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(QStringLiteral("ConnectPage { objectName: \"page\"; width: 900; height: 600; adapter: null; title: \"Connect\" }"),
                    900, 600);
  auto* page = scene.item("page");
  // The page is created without an adapter and gets it here, so the card and its link have to
  // appear from the property change.
  page->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  rig.flush();
  scene.settle();
  auto* link = shown(scene, "detailsLink");
  ASSERT_NE(link, nullptr);
  // The clicked signal is raised directly, so the test covers what the link does and not where it
  // lies on the page.
  QMetaObject::invokeMethod(link, "clicked");
  scene.settle();
  EXPECT_TRUE(page->property("showDetails").toBool());
  auto* close = scene.item("details_close");
  QMetaObject::invokeMethod(close, "clicked");
  scene.settle();
  EXPECT_FALSE(page->property("showDetails").toBool());
}

}  // namespace
}  // namespace connectPageTest
}  // namespace wren::ui
