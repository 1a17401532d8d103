// The settings window's rules over a model in virtual time: the desktop flags as stored, the
// taskbar and tray pairing, open at login with a refusing entry, the switches the window disables,
// the appearance and the packet size as the tunnel moves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QKeySequence>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "DesktopModelRig.h"
#include "MainWindowRig.h"
#include "core/CoreResources.h"
#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "core/prefs/DesktopPrefs.h"
#include "platform/desktop/LoginItem.h"
#include "ui/settings/SettingsLook.h"

namespace wren::ui {
namespace settingsLookTest {
namespace {

// An autostart entry that refuses what the test says, and reports what it holds.
struct ScriptedLoginItem final : LoginItem {
  // What status() answers. Tests also write it directly, to play an entry that was changed outside
  // the window.
  Status now = Status::notRegistered;
  // While set, registering and unregistering both fail with this text and leave the status as it
  // was.
  std::optional<std::string> refusal;
  int registers = 0;
  int unregisters = 0;
  Status status() const override { return now; }
  // An empty result means success and a text is the reason for the refusal, so the status moves
  // only on the path that returns nothing.
  std::optional<std::string> registerItem() override {
    ++registers;
    if (refusal) return refusal;
    now = Status::enabled;
    return std::nullopt;
  }
  std::optional<std::string> unregisterItem() override {
    ++unregisters;
    if (refusal) return refusal;
    now = Status::notRegistered;
    return std::nullopt;
  }
};

// Keeps the last mode set and counts the activations, so a test can see what the settings ask of
// the taskbar without a real desktop.
struct RecordingTaskbar final : TaskbarPolicy {
  Mode mode = Mode::regular;
  int activations = 0;
  Mode current() const override { return mode; }
  void set(Mode m) override { mode = m; }
  void activate() override { ++activations; }
};

// The order of the members matters. The desktop takes the addresses of the login item and the
// taskbar, and the look is given the adapter and the desktop. Members are destroyed in reverse, so
// the look goes first, while what it was given still exists.
struct SettingsRig {
  SettingsRig() {
    rig.scene(ModelScene::signedIn);
    look.setAdapter(rig.adapter.get());
    look.setDesktop(&desktop);
  }
  test::DesktopModelRig rig;
  ScriptedLoginItem login;
  RecordingTaskbar taskbar;
  SettingsDesktop desktop{&login, &taskbar};
  SettingsLook look;
};

// The rig's defaults hold none of these flags, and each must then read as on. The write at the end
// stores a false, which has to be told from nothing stored.
TEST(SettingsLook, NothingStoredReadsOn) {
  SettingsRig s;
  EXPECT_TRUE(s.look.showMenuBar());
  EXPECT_TRUE(s.look.showInDock());
  EXPECT_TRUE(s.look.keepVpnOnQuit());
  EXPECT_TRUE(s.look.showMenuBarEnabled());
  EXPECT_FALSE(s.look.dockNote());
  EXPECT_EQ(s.look.quitNote(), QStringLiteral("Quitting Wren leaves your connection running."));
  s.look.setKeepVpnOnQuit(false);
  EXPECT_EQ(s.rig.model().defaults().getBool(DesktopPrefs::keepVPNOnQuitKey), false);
  EXPECT_EQ(s.look.quitNote(), QStringLiteral("Quitting Wren disconnects first."));
}

// The tray icon starts switched off here, so hiding the taskbar entry has to bring it back by
// itself. Both flags are read from the defaults as well as from the look, which shows that the
// pairing is stored and not merely displayed.
TEST(SettingsLook, HidingTheTaskbarEntryKeepsTheTrayIcon) {
  SettingsRig s;
  // Listens to the desktop and not to the look. The signal carries the new flag as its first
  // argument, which is read further down.
  QSignalSpy tray(&s.desktop, &SettingsDesktop::trayFlagChanged);
  s.look.setShowMenuBar(false);
  ASSERT_FALSE(s.look.showMenuBar());
  ASSERT_EQ(tray.count(), 1);

  // One call has several effects: it stores the taskbar flag as false, puts the tray flag back to
  // true, and moves the taskbar policy to accessory with a single activation.
  s.look.setShowInDock(false);
  EXPECT_TRUE(s.look.showMenuBar());
  EXPECT_EQ(s.rig.model().defaults().getBool(DesktopPrefs::showMenuBarKey), true);
  EXPECT_EQ(s.rig.model().defaults().getBool(DesktopPrefs::showInDockKey), false);
  EXPECT_FALSE(s.look.showMenuBarEnabled());
  EXPECT_TRUE(s.look.dockNote());
  EXPECT_EQ(s.taskbar.mode, TaskbarPolicy::Mode::accessory);
  EXPECT_EQ(s.taskbar.activations, 1);
  // Two signals in all: off from the first call, then on from the forced return. Index 1 is
  // therefore the second one, and its argument must be true.
  ASSERT_EQ(tray.count(), 2);
  EXPECT_TRUE(tray.at(1).at(0).toBool());

  // The tray icon cannot go while it is the only way back.
  s.look.setShowMenuBar(false);
  EXPECT_TRUE(s.look.showMenuBar());

  // Bringing the entry back unlocks the tray switch but does not restore its earlier off; the icon
  // stays until the user hides it.
  s.look.setShowInDock(true);
  EXPECT_TRUE(s.look.showMenuBar());
  EXPECT_TRUE(s.look.showMenuBarEnabled());
  EXPECT_FALSE(s.look.dockNote());
  EXPECT_EQ(s.taskbar.mode, TaskbarPolicy::Mode::regular);
}

// Each row gives the entry's status, the refusal and the position asked for. After a refusal the
// switch must show what the entry holds and not what was asked: "refused off" asks for false and
// still shows true. The error is a fixed opening followed by the entry's own text, and it is empty
// after a success.
TEST(SettingsLook, OpenAtLogin) {
  struct Case {
    const char* name;
    LoginItem::Status before;
    std::optional<std::string> refusal;
    bool turnOn;
    bool shownAfter;
    const char* error;
  };
  const Case cases[] = {
      {"registers", LoginItem::Status::notRegistered, std::nullopt, true, true, ""},
      {"unregisters", LoginItem::Status::enabled, std::nullopt, false, false, ""},
      {"refused on", LoginItem::Status::notRegistered, std::string("cannot write ~/.config/autostart"), true,
       false, "The system refused: cannot write ~/.config/autostart"},
      {"refused off", LoginItem::Status::enabled, std::string("busy"), false, true,
       "The system refused: busy"},
  };
  for (const auto& c : cases) {
    SettingsRig s;
    s.login.now = c.before;
    // The rig's constructor has already attached the desktop, with the entry at its default
    // status, so a new status alone would not reach the look. Detaching first makes the next call
    // a real change, which reads the entry again.
    s.look.setDesktop(nullptr);
    s.look.setDesktop(&s.desktop);  // read when the window gets its desktop
    // Confirms the starting position. Without it, "unregisters" could pass on a look that had
    // never shown the switch on.
    ASSERT_EQ(s.look.launchAtLogin(), c.before == LoginItem::Status::enabled) << c.name;
    s.login.refusal = c.refusal;
    s.look.setLaunchAtLogin(c.turnOn);
    EXPECT_EQ(s.look.launchAtLogin(), c.shownAfter) << c.name;
    EXPECT_EQ(s.look.loginError(), QString::fromUtf8(c.error)) << c.name;
  }
}

// The message of a refusal lasts until an attempt succeeds. A desktop built without a login item
// is the other case: the switch reads off, and trying to turn it on ends in an error and not in
// silence.
TEST(SettingsLook, ALaterSuccessClearsTheRefusalAndNoEntryRefuses) {
  SettingsRig s;
  s.login.refusal = "read-only";
  s.look.setLaunchAtLogin(true);
  ASSERT_FALSE(s.look.loginError().isEmpty());
  s.login.refusal.reset();
  s.look.setLaunchAtLogin(true);
  EXPECT_TRUE(s.look.launchAtLogin());
  EXPECT_TRUE(s.look.loginError().isEmpty());

  SettingsDesktop none(nullptr, nullptr);
  s.look.setDesktop(&none);
  EXPECT_FALSE(s.look.launchAtLogin());
  s.look.setLaunchAtLogin(true);
  EXPECT_FALSE(s.look.launchAtLogin());
  // Only the opening is compared, which leaves the wording of the reason free.
  EXPECT_TRUE(s.look.loginError().startsWith(QStringLiteral("The system refused: ")));
}

TEST(SettingsLook, ShowingTheWindowAgainReadsTheEntryAndDropsTheRefusal) {
  SettingsRig s;
  s.login.refusal = "read-only";
  s.look.setLaunchAtLogin(true);
  ASSERT_FALSE(s.look.loginError().isEmpty());
  s.login.now = LoginItem::Status::enabled;  // turned on elsewhere meanwhile
  // reload() reads the entry and clears the message, while refresh(), in the next test, does only
  // the first. The window needs both: one for being shown again, one for getting the focus back.
  s.look.reload();
  EXPECT_TRUE(s.look.launchAtLogin());
  EXPECT_TRUE(s.look.loginError().isEmpty());
}

// The user may look at another window before acting on the message, so a change of focus must not
// remove it. The status is still read anew, which is why a switch that is on and an old refusal
// stand side by side at the end.
TEST(SettingsLook, RegainingTheFocusReadsTheEntryAndKeepsTheRefusal) {
  SettingsRig s;
  s.login.refusal = "read-only";
  s.look.setLaunchAtLogin(true);
  ASSERT_FALSE(s.look.loginError().isEmpty());
  s.login.now = LoginItem::Status::enabled;  // turned on elsewhere meanwhile
  s.look.refresh();
  EXPECT_TRUE(s.look.launchAtLogin());
  EXPECT_EQ(s.look.loginError(), QStringLiteral("The system refused: read-only"));
}

TEST(SettingsLook, OnlyAnEnabledEntryShowsOn) {
  SettingsRig s;
  s.login.now = LoginItem::Status::notRegistered;
  // Detached first so that the entry is read again, as in OpenAtLogin.
  s.look.setDesktop(nullptr);
  s.look.setDesktop(&s.desktop);
  EXPECT_FALSE(s.look.launchAtLogin());
}

// Disabled means that writes are refused, not that the value is reset. The stored block outlives
// the kill switch going off, so the user's choice is not lost.
TEST(SettingsLook, BlockLocalNetworkFollowsTheKillSwitch) {
  SettingsRig s;
  // The kill switch has to go on first, because setBlockLan() is refused without it.
  s.look.setKillSwitch(true);
  s.look.setBlockLan(true);
  s.rig.flush();
  ASSERT_TRUE(s.look.blockLan());
  EXPECT_TRUE(s.look.blockLanEnabled());
  EXPECT_FALSE(s.look.killSwitchNote());

  s.look.setKillSwitch(false);
  s.rig.flush();
  EXPECT_FALSE(s.look.blockLanEnabled());
  EXPECT_TRUE(s.look.killSwitchNote());
  EXPECT_TRUE(s.look.blockLan());  // keeps its value
  s.look.setBlockLan(false);       // and cannot be changed while disabled
  // Asks the model itself, since a look that merely kept showing the old value would hide a write
  // that got through.
  EXPECT_TRUE(s.rig.model().blockLan());
}

TEST(SettingsLook, ConnectionSwitchesWriteTheModel) {
  SettingsRig s;
  QSignalSpy spy(&s.look, &SettingsLook::changed);
  // Both values are tried because the model may already hold one of them, and a single pass could
  // then succeed without any write.
  for (bool on : {true, false}) {
    s.look.setOnDemand(on);
    s.look.setAutoConnect(on);
    s.rig.flush();
    EXPECT_EQ(s.rig.model().onDemand(), on);
    EXPECT_EQ(s.rig.model().autoConnect(), on);
    EXPECT_EQ(s.look.onDemand(), on);
  }
  EXPECT_GT(spy.count(), 0);  // the window hears of each change through the adapter
}

TEST(SettingsLook, AppearanceOptionsMapToTheModel) {
  SettingsRig s;
  // The indexes are the window's own order: 0 system, 1 dark, 2 light. System comes last in the
  // rows so that it is a real change from light and not perhaps the value the model began with.
  const std::pair<int, AppModel::Appearance> cases[] = {
      {1, AppModel::Appearance::dark}, {2, AppModel::Appearance::light}, {0, AppModel::Appearance::system}};
  for (auto [index, appearance] : cases) {
    s.look.setAppearance(index);
    EXPECT_EQ(s.rig.model().appearance(), appearance) << index;
    EXPECT_EQ(s.look.appearance(), index);
  }
  // One past the last option; the appearance stays as the last row left it.
  s.look.setAppearance(3);
  EXPECT_EQ(s.rig.model().appearance(), AppModel::Appearance::system);
  EXPECT_EQ(s.look.appearanceOptions(),
            (QStringList{QStringLiteral("Match system"), QStringLiteral("Dark"), QStringLiteral("Light")}));
}

// The tunnel rests when it is disconnected or failed, and the size is locked in the other four
// kinds. The setter takes an index and the model stores bytes: index 0 becomes 1280 and index 2
// becomes 1420.
TEST(SettingsLook, PacketSizeOnlyWhileTheTunnelRests) {
  using K = TunnelState::Kind;
  const std::pair<K, bool> cases[] = {{K::disconnected, true},   {K::failed, true},
                                      {K::connecting, false},    {K::connected, false},
                                      {K::disconnecting, false}, {K::reasserting, false}};
  for (auto [kind, enabled] : cases) {
    SettingsRig s;
    s.rig.rig.tunnel.setState(kind == K::failed ? TunnelState::failed("refused", false)
                                                : TunnelState::of(kind));
    s.rig.flush();
    EXPECT_EQ(s.look.packetSizeEnabled(), enabled) << static_cast<int>(kind);
    // Read from the model and not written as a number, since a refused change must keep whatever
    // size the rig started with.
    const auto before = s.rig.model().packetSize();
    s.look.setPacketSize(0);
    EXPECT_EQ(s.rig.model().packetSize(), enabled ? 1280 : before) << static_cast<int>(kind);
    // Checked only after an accepted change; in the locked kinds the index depends on the starting
    // size.
    if (enabled) {
      EXPECT_EQ(s.look.packetSize(), 0);
    }
  }
  SettingsRig s;
  s.look.setPacketSize(2);
  EXPECT_EQ(s.rig.model().packetSize(), 1420);
  s.look.setPacketSize(7);  // no such option
  EXPECT_EQ(s.rig.model().packetSize(), 1420);
  // Goes to the model directly, past the options. The look then answers -1, no option, instead of
  // choosing the nearest one.
  s.rig.model().setPacketSize(1500);
  EXPECT_EQ(s.look.packetSize(), -1);
}

// Opened while connected (the note under the kill switch appears as it opens), the window shows its
// first heading inside it, also where it stays shorter than its form (a window manager that keeps the
// first size): the form starts at the top and scrolls. Escape and Ctrl+W close it.
TEST(SettingsWindow, OpenedWhileConnectedShowsItsFirstHeadingAndClosesOnItsKeys) {
  // Each key gets a window of its own, as the key closes it.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(key.toString().toStdString());
    SettingsRig s;
    // Connected before the window exists, so the form has to lay itself out for this state from
    // the start.
    s.rig.rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
    s.rig.flush();
    QQmlEngine engine;
    test::root().install(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/SettingsWindow.qml")));
    // The adapter and the desktop go in as initial properties, so bindings find them when they are
    // first evaluated. The pointer is declared after the engine and the component, and so the
    // window is destroyed before both.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{QStringLiteral("adapter"), QVariant::fromValue(s.rig.adapter.get())},
         {QStringLiteral("desktop"), QVariant::fromValue(&s.desktop)}})));
    // A fault in the QML gives a null window, and the component's error text tells why.
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    window->requestActivate();
    // requestActivate() only asks the window system, so the test waits until the window is really
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30000));
    s.rig.flush();
    auto* view = window->findChild<QQuickItem*>(QStringLiteral("settingsView"));
    ASSERT_NE(view, nullptr);
    // Finds the heading by its words, which ties the test to the English text. If nothing matches,
    // the result is null and the assertion below stops the test before inside() uses it.
    auto* heading = [&]() -> QQuickItem* {
      for (auto* t : view->findChildren<QQuickItem*>())
        if (t->property("text").toString() == QStringLiteral("Connection")) return t;
      return nullptr;
    }();
    ASSERT_NE(heading, nullptr);
    // Measures in window coordinates with the scrolling included: a form that opened scrolled down
    // would give the heading a negative top. Worked out anew at each call, because the window's
    // height changes between the two checks.
    const auto inside = [&] {
      const QRectF r = heading->mapRectToScene(QRectF(0, 0, heading->width(), heading->height()));
      return r.top() >= 0 && r.bottom() <= window->height();
    };
    EXPECT_TRUE(inside()) << "opened";
    // For a review: the picture of the window, where WREN_TEST_PICTURES names a folder.
    if (const QByteArray folder = qgetenv("WREN_TEST_PICTURES"); !folder.isEmpty())
      window->grabWindow().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("settings-window-connected.png")));
    // Shorter than the form: the heading still shows at the top.
    window->resize(440, qRound(view->implicitHeight()) - 60);
    // The window system may apply the new size later, so the height is polled. A minimum height
    // equal to the form's would run into the timeout here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->height() == qRound(view->implicitHeight()) - 60; }, 5000))
        << "the window can be shorter than its form";
    // Lets the form react to the new height before the heading is measured again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(inside()) << "shorter than its form";
    QTest::keySequence(window.get(), key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "the key closes the window";
  }
}

}  // namespace
}  // namespace settingsLookTest
}  // namespace wren::ui

namespace wren::ui {
namespace settingsLookTest {
namespace {

// The form binds to its view-model both ways: it shows the model's state and a click writes it.
TEST(SettingsView, TheFormShowsAndWritesTheSettings) {
  SettingsRig s;
  // Off to begin with, so the note and the disabled block can be seen before the first click and
  // seen to change after it.
  s.look.setKillSwitch(false);
  s.rig.flush();
  test::Scene scene(QStringLiteral(R"(
    SettingsView { objectName: "view"; width: 440 }
  )"),
                    440, 900);
  auto* view = scene.item("view");
  view->setProperty("adapter", QVariant::fromValue(s.rig.adapter.get()));
  view->setProperty("desktop", QVariant::fromValue(&s.desktop));
  scene.settle();
  // A form whose rows were not laid out would have next to no height.
  EXPECT_GE(view->implicitHeight(), 400);
  EXPECT_FALSE(scene.item("blockLan")->isEnabled());
  EXPECT_TRUE(scene.item("killSwitchNote")->isVisible());
  EXPECT_FALSE(scene.item("dockNote")->isVisible());
  EXPECT_FALSE(scene.item("loginError")->isVisible());
  EXPECT_TRUE(scene.item("packetSize")->isEnabled());
  EXPECT_FALSE(scene.item("packetSizeNote")->isVisible());
  EXPECT_EQ(scene.item("quitNote")->property("text").toString(),
            QStringLiteral("Quitting Wren leaves your connection running."));

  // Sends a real mouse click just inside the item's right edge, mapped to window coordinates, so a
  // disabled item does not react. The model is flushed before the scene settles, because the form
  // can only show a change the model has already made.
  auto click = [&](const char* name) {
    auto* item = scene.item(name);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() - 10, item->height() / 2)).toPoint());
    s.rig.flush();
    scene.settle();
  };
  click("killSwitch");
  EXPECT_TRUE(s.rig.model().killSwitch());
  EXPECT_TRUE(scene.item("blockLan")->isEnabled());
  EXPECT_FALSE(scene.item("killSwitchNote")->isVisible());
  // The pairing rule seen through the form: one click on the taskbar switch shows the note and
  // locks the tray switch.
  click("showInDock");
  EXPECT_FALSE(DesktopPrefs::showInDock(s.rig.model().defaults()));
  EXPECT_TRUE(scene.item("dockNote")->isVisible());
  EXPECT_FALSE(scene.item("showMenuBar")->isEnabled());
  s.login.refusal = "read-only folder";
  click("launchAtLogin");
  EXPECT_TRUE(scene.item("loginError")->isVisible());
  // The click may already have moved the control, so it has to be brought back to what the entry
  // holds.
  EXPECT_FALSE(scene.item("launchAtLogin")->property("checked").toBool());

  s.rig.rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
  s.rig.flush();
  // Any change the adapter reports makes the form read the tunnel again.
  s.look.setOnDemand(!s.look.onDemand());
  s.rig.flush();
  scene.settle();
  EXPECT_FALSE(scene.item("packetSize")->isEnabled());
  EXPECT_TRUE(scene.item("packetSizeNote")->isVisible());
}

}  // namespace
}  // namespace settingsLookTest
}  // namespace wren::ui

namespace wren::ui {
namespace settingsLookTest {
namespace {

TEST(SettingsWindow, FitsItsFormAndReadsTheEntryWhenShown) {
  SettingsRig s;
  test::Scene scene(QStringLiteral(R"(
    Item {
        property SettingsWindow settings: SettingsWindow {}
    })"));
  // A window is not an item, so it hangs on a property of the root. The cast gives null when the
  // property holds anything else.
  auto* window = qobject_cast<QQuickWindow*>(scene.rootItem()->property("settings").value<QObject*>());
  ASSERT_NE(window, nullptr);
  window->setProperty("adapter", QVariant::fromValue(s.rig.adapter.get()));
  window->setProperty("desktop", QVariant::fromValue(&s.desktop));
  // Written after the desktop is attached, so the read at attaching cannot explain the checked
  // switch below; the read on showing must.
  s.login.now = LoginItem::Status::enabled;  // changed while the window was hidden
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  scene.settle();
  EXPECT_EQ(window->width(), 440);
  auto* view = window->findChild<QQuickItem*>(QStringLiteral("settingsView"));
  ASSERT_NE(view, nullptr);
  // The form's height is a real number and the window's is whole pixels, hence the rounding.
  EXPECT_EQ(window->height(), qRound(view->implicitHeight()));
  // An empty form would satisfy the equality above, so a least height is asked for as well.
  EXPECT_GT(view->implicitHeight(), 400);
  EXPECT_TRUE(view->findChild<QQuickItem*>(QStringLiteral("launchAtLogin"))->property("checked").toBool());
  window->close();
}

// The settings window, as the user meets it: a refusal shown under "Open at login" stays while the
// user looks at another window and comes back; showing the window again drops it.
TEST(SettingsWindow, KeepsTheRefusalWhenItRegainsTheFocus) {
  SettingsRig s;
  QQmlEngine engine;
  test::root().install(engine);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/SettingsWindow.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
      {{QStringLiteral("adapter"), QVariant::fromValue(s.rig.adapter.get())},
       {QStringLiteral("desktop"), QVariant::fromValue(&s.desktop)}})));
  ASSERT_TRUE(window) << component.errorString().toStdString();
  window->show();
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30000));
  auto find = [&](const char* name) { return window->findChild<QQuickItem*>(QLatin1String(name)); };
  s.login.refusal = "read-only folder";
  auto* toggle = find("launchAtLogin");
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(window.get(), Qt::LeftButton, {},
                    toggle->mapToScene(QPointF(toggle->width() - 10, toggle->height() / 2)).toPoint());
  s.rig.flush();
  ASSERT_TRUE(find("loginError")->isVisible());

  // A second window really takes the activation away. Both moves wait for confirmation; otherwise
  // the focus might never have left, and the message staying would prove nothing.
  QQuickWindow other;
  other.resize(200, 200);
  other.show();
  other.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 30000));
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30000));
  s.rig.flush();
  EXPECT_TRUE(find("loginError")->isVisible()) << "the refusal stays";

  // The entry would still refuse at this point, so it is showing the window again, and not a later
  // success, that clears the message.
  window->hide();
  window->show();
  s.rig.flush();
  EXPECT_FALSE(find("loginError")->isVisible()) << "shown again, the window reads afresh";
}

// The shipped languages, by the tables in the resources.
std::vector<std::string> shippedLanguages() {
  std::vector<std::string> out;
  // The file name without its extension is the language code: en.json gives "en", from which
  // LanguageTable builds the path again.
  for (const auto& e : std::filesystem::directory_iterator(wren::test::sourceResources() / "i18n"))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  // A directory is read in no fixed order; sorting makes each run take the languages in the same
  // order.
  std::sort(out.begin(), out.end());
  return out;
}

// A label that fits: nothing elided, no line wider than the label, and no word broken over two lines
// (never more lines than words).
void expectFits(const QQuickItem* label, const std::string& where) {
  const QString text = label->property("text").toString();
  // A failure is reported at a line of this shared helper, so the trace has to name the place and
  // the text.
  SCOPED_TRACE(where + ": " + text.toStdString());
  EXPECT_FALSE(label->property("truncated").toBool()) << "elided";
  // Half a pixel is left for rounding between the width of the laid-out text and that of the
  // label.
  EXPECT_LE(label->property("contentWidth").toReal(), label->width() + 0.5) << "wider than its room";
  // Empty parts are skipped so that a doubled space does not count as a word and allow one line
  // more. A label of two words may take two lines; a third means that a word was split.
  const auto words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
  EXPECT_LE(label->property("lineCount").toInt(), words) << "a line ends inside a word";
}

// The drawn items under `root` (of that name, or all of them), in the order of the item tree.
QList<QQuickItem*> drawnUnder(QQuickItem* root, const char* name) {
  QList<QQuickItem*> out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    // Leaves out the whole subtree. An item's opacity says nothing about its parents', so a
    // transparent parent has to be caught on the way down.
    if (!item->isVisible() || item->opacity() <= 0) return;
    if (!name || item->objectName() == QLatin1String(name)) out << item;
    // childItems() follows the visual tree, while findChildren() follows the ownership of objects.
    for (auto* child : item->childItems()) walk(child);
  };
  walk(root);
  return out;
}

// Installs one language's table for a scope and puts the earlier one back at its end. The
// installed table is shared, so a test that left it changed would alter the texts of those that
// follow. The earlier table is taken in the initialiser list, ahead of the install in the body.
struct LanguageTable {
  explicit LanguageTable(const std::string& lang) : before(TextLookup::installed()) {
    auto t = StringTable::load(wren::test::sourceResources() / "i18n" / (lang + ".json"));
    // An assertion that returns cannot stand in a constructor. A table that fails to load is
    // recorded as a failure, and the earlier one stays installed.
    EXPECT_TRUE(t) << lang;
    if (t) TextLookup::install(std::make_shared<const StringTable>(std::move(*t)));
  }
  ~LanguageTable() { TextLookup::install(before); }
  std::shared_ptr<const StringTable> before;
};

// The icon rail's labels and the settings window's choices at the default window size, in each shipped
// language.
TEST(SettingsWindow, TheRailAndTheSettingsLabelsFitInEveryLanguage) {
  const auto languages = shippedLanguages();
  // Guards against a wrong or nearly empty folder, with which the loop would prove little.
  ASSERT_GE(languages.size(), 2u);
  for (const auto& lang : languages) {
    // Declared ahead of the windows, so their texts are looked up in this language from the start
    // and the table is put back only after they are gone.
    LanguageTable table(lang);
    {
      // Lives in a block of its own, so the main window is gone before the settings window opens.
      test::MainWindowRig w(ModelScene::signedIn, QSize(720, 600));
      ASSERT_TRUE(w.window);
      const auto labels = w.all("railLabel");
      // Keeps the loop below from passing on an empty list.
      ASSERT_GE(labels.size(), 4) << lang;
      for (const auto* label : labels) {
        expectFits(label, lang + " rail");
        // A rail label shrinks to fit no further than 85 % of its 10.5-point size, 9 pixels: below
        // that it no longer reads.
        EXPECT_GE(label->property("font").value<QFont>().pixelSize(), 9)
            << lang << " rail: " << label->property("text").toString().toStdString() << " is too small to read";
      }
      w.picture(QStringLiteral("rail-%1-720x600").arg(QString::fromStdString(lang)));
    }
    SettingsRig s;
    QQmlEngine engine;
    test::root().install(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/SettingsWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{QStringLiteral("adapter"), QVariant::fromValue(s.rig.adapter.get())},
         {QStringLiteral("desktop"), QVariant::fromValue(&s.desktop)}})));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    int choices = 0;
    for (auto* segments : drawnUnder(window->contentItem(), "segments")) {
      for (auto* text : drawnUnder(segments, nullptr)) {
        // The segments hold more than texts. The class is matched by name, as QQuickText is not
        // part of Qt's public C++ interface.
        if (!text->inherits("QQuickText") || text->property("text").toString().isEmpty()) continue;
        ++choices;
        expectFits(text, lang + " settings");
      }
    }
    // The loops above would pass without a word if nothing matched, so the labels measured are
    // counted.
    EXPECT_GE(choices, 3) << lang << ": the packet size's choices";
    if (const QByteArray folder = qgetenv("WREN_TEST_PICTURES"); !folder.isEmpty())
      window->grabWindow().save(QDir(QString::fromLocal8Bit(folder))
                                    .filePath(QStringLiteral("settings-%1.png").arg(QString::fromStdString(lang))));
    window->close();
  }
}

// The device-limit page of a plan of one device, as the window shows it, in each shipped language: the
// count takes its language's form on the screen.
TEST(DeviceLimitPage, APlanOfOneDeviceReadsInTheLanguagesForm) {
  const std::pair<std::string, QString> cases[] = {{"en", QStringLiteral("Your plan supports 1 device.")},
                                                   {"ru", QStringLiteral("Ваш тариф поддерживает 1 устройство.")}};
  for (const auto& [lang, wanted] : cases) {
    LanguageTable table(lang);
    test::MainWindowRig w(ModelScene::noticeDeviceLimit, QSize(720, 600), [](test::DesktopModelRig& r) {
      DeviceSlots one;
      one.used = 1;
      one.limit = 1;
      one.atLimit = true;
      one.currentRegistered = true;
      // The service gives the same slots as the model, so reading them from it again yields the
      // same count.
      r.rig.api.devicesValue = one;
      r.model().setDeviceSlots(one);
    });
    ASSERT_TRUE(w.window);
    w.flush();
    bool found = false;
    // Searches the texts on the screen and not the model. Only the beginning is compared, since
    // the item may go on after this sentence.
    for (auto* item : drawnUnder(w.window->contentItem(), nullptr))
      if (item->inherits("QQuickText") && item->property("text").toString().startsWith(wanted)) found = true;
    EXPECT_TRUE(found) << lang << ": no drawn text starts with " << wanted.toStdString();
    w.picture(QStringLiteral("device-limit-1-%1").arg(QString::fromStdString(lang)));
  }
}

}  // namespace
}  // namespace settingsLookTest
}  // namespace wren::ui
