// The set-up and update pages over the item tree: what covers the window for each set-up and updater
// state, the update page's labels and phase texts, the sign-in dots letting clicks through, the frame's
// parts (Later, the reserved status line, the busy button, the picture's height), the allow step's
// hooks, and the pictures' clocks (still under reduced motion, stopped while hidden).
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/setup/LoopClock.h"
#include "ui/setup/SetupState.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace setupPagesTest {
namespace {

// The item's own rectangle starts at 0,0, so mapping it gives its place in the scene, which is
// also the window position `QTest::mouseClick` needs.
QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The visible item of that name in the visual tree under `root`, or null.
QQuickItem* shownUnder(QQuickItem* root, const QString& name) {
  // Goes depth first and returns the first match. It follows `childItems()`, the visual tree,
  // which also holds items whose QObject parent is elsewhere. `root` itself is not compared, only
  // what lies beneath it.
  for (auto* child : root->childItems()) {
    // A hidden item takes its whole subtree out of the search. Visibility is not opacity: an item
    // still fading out counts as shown, so the tests let the scene settle before they look.
    if (!child->isVisible()) continue;
    if (child->objectName() == name) return child;
    if (auto* found = shownUnder(child, name)) return found;
  }
  return nullptr;
}
// `scene.find` hands out plain objects, so the cast is done here. A null root or one that is not
// an item gives null, the same answer as "not shown".
QQuickItem* shown(QObject* root, const char* name) {
  auto* item = qobject_cast<QQuickItem*>(root);
  return item ? shownUnder(item, QString::fromLatin1(name)) : nullptr;
}

// Searches the object tree, so it finds hidden items as well. The two placeholder texts match no
// real label, so a missing item fails a comparison with a readable value instead of crashing.
// `root` must not be null, which the tests assert first.
QString text(QObject* root, const char* name) {
  auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
  if (!item) return QStringLiteral("<none>");
  if (item->property("text").isValid()) return item->property("text").toString();
  return QStringLiteral("<no text>");
}

// The `setup` and `updater` strings are QML property lines pasted into the scene, so a row stages
// only what it needs and leaves the rest at the defaults.
struct OverlayCase {
  const char* what;
  const char* setup;    // SetupState properties
  const char* updater;  // UpdaterState properties
  bool appPageUp;
  const char* page;  // the visible page's object name, "" for none
  bool dots;
};

// Checks the priorities of the window's covers on the real items: a page may be right in the
// view-model and still be left visible, or hidden, by the QML.
TEST(SetupOverlayTest, WhatCoversTheWindowOverTheItemTree) {
  // The rows with this text have an update page waiting, so they also show that a set-up page or
  // the sign-in dots keep it back.
  const char* release = "available: true; showPage: true; version: \"2.4.1\"";
  const OverlayCase cases[] = {
      {"move page over a notice", "step: \"move\"; showsPage: true", release, true, "movePage", true},
      {"allow step", "step: \"allow\"; showsPage: true; ext: \"off\"", release, false, "allowStep", true},
      {"allow page waits for a notice; the update page covers it", "step: \"allow\"; showsPage: true", release, true,
       "updatePage", false},
      {"configuration page", "step: \"configuration\"; showsPage: true", "", false, "configurationPage", true},
      {"ready page", "step: \"ready\"; showsPage: true", release, false, "readyPage", true},
      {"sign-in dots alone", "step: \"signIn\"", release, false, "", true},
      {"update page once the set-up is through", "step: \"ready\"; finished: true", release, false, "updatePage",
       false},
      {"nothing", "step: \"ready\"; finished: true", "", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The three texts are put in by a single `arg` call, so a "%" with a digit inside one of them
    // would not be taken for another placeholder.
    test::Scene scene(QStringLiteral(R"(
      Item {
          width: 480; height: 640
          SetupState { id: s; %1 }
          UpdaterState { id: u; %2 }
          SetupOverlay { objectName: "overlay"; anchors.fill: parent; setup: s; updater: u; appPageUp: %3 }
      })")
                          .arg(QString::fromUtf8(c.setup), QString::fromUtf8(c.updater),
                               c.appPageUp ? QStringLiteral("true") : QStringLiteral("false")),
                      480, 640);
    scene.settle(300);  // the fade
    QObject* overlay = scene.find("overlay");
    // Each name is checked, not just the expected one, so two pages up at once fail the row. With
    // an empty `page` none may be shown.
    for (const char* name : {"movePage", "allowStep", "configurationPage", "readyPage", "allowedPage", "updatePage"})
      EXPECT_EQ(shown(overlay, name) != nullptr, std::string(name) == c.page) << name;
    // The full page and the foot are separate. The sign-in step has dots without a page, the
    // update page has no dots, and the set-up pages have both.
    EXPECT_EQ(scene.item("fullPage")->isVisible(), *c.page != 0);
    EXPECT_EQ(scene.item("foot")->isVisible(), c.dots);
  }
}

// The allow step's help page, as the window lays it out, ends with the "Still stuck?" row and the
// support address to write to: nothing outside the overlay has to hand the address in.
TEST(SetupOverlayTest, TheHelpPageOffersTheSupportAddress) {
  // No address is set anywhere in this scene, so the one that is found has to come from the
  // overlay's own parts.
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 720; height: 600
        SetupState { id: s; objectName: "setup"; step: "allow"; showsPage: true; ext: "off" }
        UpdaterState { id: u }
        SetupOverlay { objectName: "overlay"; anchors.fill: parent; setup: s; updater: u }
    })"),
                    720, 600);
  scene.settle(300);
  auto* setup = qobject_cast<SetupState*>(scene.find("setup"));
  ASSERT_NE(setup, nullptr);
  // Set directly on the state, because `openHelp()` only announces the wish and something else has
  // to answer it.
  setup->setShowHelp(true);
  scene.settle(50);
  ASSERT_NE(shown(scene.find("overlay"), "helpPage"), nullptr);
  QQuickItem* mail = shown(scene.find("overlay"), "mail");
  ASSERT_NE(mail, nullptr) << "no support row on the help page";
  // Reads the text the row displays, through its content item. Only the part before the domain is
  // compared.
  const QString address = mail->property("contentItem").value<QQuickItem*>()->property("text").toString();
  EXPECT_TRUE(address.startsWith(QStringLiteral("support@"))) << address.toStdString();
}

// The keys go to the window and no item is given the focus by hand, so they reach the page only if
// it took the focus itself.
TEST(SetupOverlayTest, APageThatComesUpTakesTheKeyboard) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 480; height: 640
        SetupState { id: s; objectName: "setup"; step: "configuration"; showsPage: true; configuration: "missing" }
        UpdaterState { id: u }
        SetupOverlay { anchors.fill: parent; setup: s; updater: u }
    })"),
                    480, 640);
  scene.settle(50);
  auto* setup = qobject_cast<SetupState*>(scene.find("setup"));
  QSignalSpy install(setup, &SetupState::installConfigurationRequested);
  // Return stands for the main button. With the configuration "missing" that button asks for the
  // installation.
  QTest::keyClick(&scene.window(), Qt::Key_Return);
  EXPECT_EQ(install.count(), 1);
  // The allow page: Escape is its "Later", which defers the set-up.
  setup->setStep(QStringLiteral("allow"));
  setup->setExt(QStringLiteral("off"));
  scene.settle(50);
  // The allow page replaced the configuration page meanwhile, with no click in between, so it must
  // have taken the focus over.
  QTest::keyClick(&scene.window(), Qt::Key_Escape);
  EXPECT_TRUE(setup->deferred());
}

// The mouse area lies under the overlay, which is declared after it and therefore stacked on top.
// A click is counted only if the overlay lets it through.
TEST(SetupOverlayTest, SignInDotsLetClicksThrough) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 480; height: 640
        property int clicks: 0
        MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }
        SetupState { id: s; step: "signIn"; showInstalledNote: true }
        UpdaterState { id: u }
        SetupOverlay { anchors.fill: parent; setup: s; updater: u }
    })"),
                    480, 640);
  scene.settle(50);
  auto* dots = scene.item("dots");
  ASSERT_TRUE(dots->isVisible());
  EXPECT_TRUE(scene.item("installedNote")->isVisible());
  // One click on an empty part of the overlay and one in the middle of the dots. Both must arrive,
  // since the sign-in form beneath has to stay usable.
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(240, 300));
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box(dots).center().toPoint());
  EXPECT_EQ(scene.rootItem()->property("clicks").toInt(), 2);
  // Five dots, the second wide.
  const auto rects = dots->childItems();
  // Only children 8 high are taken as dots, which leaves out other items in the row. The wide one
  // marks the current step, and "signIn" is the second of five.
  QList<qreal> widths;
  for (auto* r : rects)
    if (r->height() == 8) widths.append(r->width());
  EXPECT_EQ(widths, (QList<qreal>{8, 20, 8, 8, 8}));
}

// A package's install: the page says what will happen (the download page opens; the package manager
// updates), never "Install update" or a restart; an address no browser took is shown to copy.
TEST(SetupOverlayTest, UpdatePageOfAPackageInstallSaysWhatHappens) {
  // `state` is added to the updater's properties. The second row stages a link that no browser
  // took, which changes the message but not the button.
  struct Case {
    const char* state;
    const char* message;
  } cases[] = {
      {"", "Wren VPN 2.4.1 is available. The download page opens in your browser; update Wren there or with your "
           "package manager."},
      {"unopenedLink: \"https://wren.test/download\"",
       "No browser opened. Copy this address into one to get the update: https://wren.test/download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    test::Scene scene(QStringLiteral(R"(
      Item {
          width: 480; height: 640
          SetupState { id: s; step: "ready"; finished: true }
          UpdaterState { id: u; objectName: "updater"; available: true; showPage: true; version: "2.4.1"; packageManaged: true; %1 }
          SetupOverlay { objectName: "overlay"; anchors.fill: parent; setup: s; updater: u }
      })")
                          .arg(QString::fromUtf8(c.state)),
                      480, 640);
    scene.settle(50);
    // Everything below goes through `page`, so the test stops here if the update page is not up.
    QObject* page = shown(scene.find("overlay"), "updatePage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(page, "message"), QString::fromUtf8(c.message));
    EXPECT_EQ(text(page, "primary"), QStringLiteral("Open download page"));
    EXPECT_EQ(text(page, "footnote"), QStringLiteral("Wren keeps running until you install the update."));
    auto* primary = page->findChild<QQuickItem*>(QStringLiteral("primary"));
    ASSERT_TRUE(primary && primary->isEnabled());
    // The updater comes back as a plain QObject, so the signal is named by its text form; the
    // member-pointer form would need the concrete type.
    QSignalSpy install(scene.find("updater"), SIGNAL(installRequested()));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box(primary).center().toPoint());
    // The button keeps sending `installRequested` in a package install. Only its label says that a
    // page opens, so the receiver has to tell the two kinds of install apart. After an unopened
    // link it can be pressed again.
    EXPECT_EQ(install.count(), 1);
  }
}

// The same texts as in the view-model, now read from the page's labels, plus what only the page
// decides: which buttons are enabled and what a real click on them does.
TEST(SetupOverlayTest, UpdatePageLabelsAndPhaseTexts) {
  // `state` is added to the updater's properties. Without a `fraction` no percentage is shown.
  // 0.125 is exact in binary, so it gives a true half, 12.5, which must round up to 13%.
  struct Case {
    const char* state;
    const char* message;
    const char* primary;
    bool enabled;
  } cases[] = {
      {"", "Wren VPN 2.4.1 is ready to install. Wren checks it is ours before it opens.", "Install update", true},
      {"installing: true; phase: \"downloading\"", "Downloading\u2026", "Installing\u2026", false},
      {"installing: true; phase: \"downloading\"; fraction: 0.125", "Downloading\u2026 13%", "Installing\u2026", false},
      {"installing: true; phase: \"downloading\"; fraction: 0.995", "Downloading\u2026 100%", "Installing\u2026", false},
      {"phase: \"connecting\"", "Connecting\u2026", "Installing\u2026", false},
      {"installing: true; phase: \"checking\"", "Checking the download\u2026", "Installing\u2026", false},
      {"installing: true; phase: \"installing\"", "Installing\u2026", "Installing\u2026", false},
      {"failure: \"The download didn\u2019t finish.\"; retryable: true", "The download didn\u2019t finish.", "Try again",
       true},
      {"failure: \"Use the website.\"", "Use the website.", "Download", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    test::Scene scene(QStringLiteral(R"(
      Item {
          width: 480; height: 640
          SetupState { id: s; step: "ready"; finished: true }
          UpdaterState { id: u; objectName: "updater"; available: true; showPage: true; version: "2.4.1"; %1 }
          SetupOverlay { objectName: "overlay"; anchors.fill: parent; setup: s; updater: u }
      })")
                          .arg(QString::fromUtf8(c.state)),
                      480, 640);
    scene.settle(50);
    QObject* page = shown(scene.find("overlay"), "updatePage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(page, "title"), QStringLiteral("A new version of Wren is ready"));
    EXPECT_EQ(text(page, "message"), QString::fromUtf8(c.message));
    EXPECT_EQ(text(page, "primary"), QString::fromUtf8(c.primary));
    EXPECT_EQ(text(page, "secondary"), QStringLiteral("Later"));
    EXPECT_EQ(text(page, "footnote"), QStringLiteral("Wren restarts by itself. The VPN reconnects after."));
    auto* primary = page->findChild<QQuickItem*>(QStringLiteral("primary"));
    auto* secondary = page->findChild<QQuickItem*>(QStringLiteral("secondary"));
    // "connecting" disables the buttons without `installing` being set, so the page has to follow
    // the updater's `busy`, not that flag alone.
    EXPECT_EQ(primary->isEnabled(), c.enabled);
    EXPECT_EQ(secondary->isEnabled(), c.enabled);  // "Later" cannot be pressed during an install
    if (c.enabled) {
      QSignalSpy install(scene.find("updater"), SIGNAL(installRequested()));
      // The main button is clicked first, because "Later" takes the page away and with it the
      // place to click.
      QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box(primary).center().toPoint());
      EXPECT_EQ(install.count(), 1);
      QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box(secondary).center().toPoint());
      // Gives the page time to fade out. Until then it is still visible and `shown` would find it.
      scene.settle(300);
      EXPECT_EQ(shown(scene.find("overlay"), "updatePage"), nullptr);  // "Later": the page goes
    }
  }
}

// Fills in %1 only: `arg` replaces the lowest-numbered placeholder, so %2, the height, is left for
// the caller's own `arg`. For that reason `fields` must not contain a "%" with a digit. The frame
// counts its presses in `runs` and `laters`, and the picture's natural size is 400 by 200.
QString framed(const QString& fields) {
  return QStringLiteral(R"(
    SetupFrame {
        width: 480; height: %2
        property int runs: 0
        property int laters: 0
        title: "Allow VPN configuration"; message: "A message."; action: "Continue"
        run: () => runs += 1
        art: Rectangle { implicitWidth: 400; implicitHeight: 200; color: "red" }
        %1
    })")
      .arg(fields);
}

TEST(SetupFrameTest, LaterReservedStatusBusyAndPictureHeight) {
  {
    // No extra fields: a frame without "Later", without a status and without reserved room for
    // one.
    test::Scene scene(framed(QStringLiteral("").replace(QStringLiteral("%2"), QString())).arg(640), 480, 640);
    // The frame stands alone here, with no overlay to hand it the focus, so the test does that
    // before sending keys.
    scene.rootItem()->forceActiveFocus();
    EXPECT_FALSE(scene.item("later")->isVisible());
    // The bar keeps its height without a button in it, so the content below sits at the same place
    // on pages with and without "Later".
    EXPECT_EQ(scene.item("topBar")->height(), 40);
    EXPECT_FALSE(scene.item("statusLine")->isVisible());  // no status, not reserved: no line
    QTest::keyClick(&scene.window(), Qt::Key_Escape);      // no Later: nothing
    QTest::keyClick(&scene.window(), Qt::Key_Return);
    // Escape came first and must not have counted: if it had pressed the main button, this would
    // be 2.
    EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 1);
  }
  {
    // Room is reserved but no status is given, so the line has to be there, 24 high, with nothing
    // to say.
    test::Scene scene(framed(QStringLiteral("reserveStatus: true; later: () => laters += 1")).arg(640), 480, 640);
    scene.rootItem()->forceActiveFocus();
    EXPECT_TRUE(scene.item("later")->isVisible());
    auto* line = scene.item("statusLine");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->height(), 24);
    QTest::keyClick(&scene.window(), Qt::Key_Escape);
    EXPECT_EQ(scene.rootItem()->property("laters").toInt(), 1);
  }
  {
    test::Scene scene(framed(QStringLiteral("busy: true; status: \"waiting\"; statusText: \"Waiting for Linux\"")).arg(640),
                      480, 640);
    scene.rootItem()->forceActiveFocus();
    // Busy is shown in two places: the main button turns off and gets a spinner, and the "waiting"
    // status has a spinner of its own.
    EXPECT_FALSE(scene.item("main")->isEnabled());
    EXPECT_TRUE(scene.item("mainSpinner")->isVisible());
    EXPECT_TRUE(scene.item("statusSpinner")->isVisible());
    QTest::keyClick(&scene.window(), Qt::Key_Return);
    // The Return key must respect the busy state too, as it does not go through a click on the
    // disabled button.
    EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 0);
  }
  // The picture's height follows the window's, but more slowly: three times the window, from 300
  // to 900, takes it only from 140 to 220. The last value is above the natural 200, so the picture
  // is also scaled up.
  struct Height {
    int offered;
    double art;
  } heights[] = {{300, 140}, {500, 170}, {900, 220}};
  for (const auto& h : heights) {
    test::Scene scene(framed(QString()).arg(h.offered), 480, h.offered);
    scene.settle(20);
    EXPECT_NEAR(scene.item("art")->height(), h.art, 0.5) << h.offered;
    // The width keeps the 400 to 200 shape: a height of 140 gives 280, 170 gives 340 and 220 gives
    // 440.
    EXPECT_NEAR(scene.item("art")->width(), 400 * h.art / 200, 0.5) << h.offered;
  }
}

// The loader stands for the overlay: switching `shown` creates and destroys the step, which has to
// report both its settling and its going to the set-up model.
TEST(SetupPagesTest, AllowStepTellsTheSetUpWhenItComesGoesAndSettles) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        id: host
        width: 480; height: 640
        property bool settled: false
        property bool shown: true
        SetupState { id: s; objectName: "setup"; ext: "off" }
        Loader {
            anchors.fill: parent
            active: host.shown
            sourceComponent: AllowStep { setup: s; settled: host.settled }
        }
    })"),
                    480, 640);
  auto* setup = qobject_cast<SetupState*>(scene.find("setup"));
  ASSERT_NE(setup, nullptr);
  // Starts once the scene is built, so anything the step sends while it comes up is not in the
  // list compared below.
  QSignalSpy spy(setup, &SetupState::requested);
  scene.rootItem()->setProperty("settled", true);
  // Setting the same value again raises no change, so "pageSettled:true" may appear only once.
  scene.rootItem()->setProperty("settled", true);
  // Makes the loader inactive, which destroys the step. Its last request must still reach the
  // set-up state, which lives outside the loader.
  scene.rootItem()->setProperty("shown", false);
  scene.settle(20);
  QStringList got;
  for (const auto& call : spy) got.append(call.at(0).toString());
  EXPECT_EQ(got, (QStringList{QStringLiteral("pageSettled:true"), QStringLiteral("pageDisappeared")}));
  // The help page replaces the allow page and goes back with Escape.
  scene.rootItem()->setProperty("shown", true);
  scene.settle(20);
  setup->openHelp();
  EXPECT_FALSE(setup->showHelp());  // without a model the hook is only announced
  // The test plays the model's part and answers the wish for help itself.
  setup->setShowHelp(true);
  scene.settle(20);
  ASSERT_NE(shown(scene.rootItem(), "helpPage"), nullptr);
  // Escape is handled by the item with the focus, so the help page is given it explicitly here.
  shown(scene.rootItem(), "helpPage")->forceActiveFocus();
  EXPECT_EQ(shown(scene.rootItem(), "allowPage"), nullptr);
  int steps = 0;
  // Tries more names than there should be steps, so a fourth one would be counted and fail the
  // check.
  for (int i = 0; i < 6; ++i)
    if (shown(scene.rootItem(), qPrintable(QStringLiteral("guideStep%1").arg(i)))) ++steps;
  EXPECT_EQ(steps, 3);  // the authentication dialog in three steps
  QTest::keyClick(&scene.window(), Qt::Key_Escape);
  // Closing the help is done on the state itself. Unlike opening it, it does not wait for a model.
  EXPECT_FALSE(setup->showHelp());
}

// Each picture hands out its `clock`, so the test can tell a stopped timer from a picture that
// merely looks still.
TEST(SetupPagesTest, PicturesStandStillUnderReducedMotionAndStopWhileHidden) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 900; height: 700
        SettingsArt { id: settings; objectName: "settings"; guide: "networkExtensions" }
        MoveArt { objectName: "move"; y: 240 }
        ConfigArt { objectName: "config"; x: 420; y: 240 }
    })"),
                    900, 700);
  scene.settle(50);
  struct Art {
    const char* name;
    double still;
  } arts[] = {{"settings", 5.6}, {"move", 0.2}, {"config", 1.4}};
  for (const auto& a : arts) {
    // Read as a generic property. A picture without a `clock` gives null, and the assertion stops
    // the test before it is used.
    auto* clock = qvariant_cast<QObject*>(scene.find(a.name)->property("clock"));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->property("ticking").toBool()) << a.name;
    // Hiding the picture must stop its timer, and showing it again must start it. A clock that
    // kept ticking would cost frames nobody sees.
    scene.item(a.name)->setVisible(false);
    EXPECT_FALSE(clock->property("ticking").toBool()) << a.name;
    scene.item(a.name)->setVisible(true);
    EXPECT_TRUE(clock->property("ticking").toBool()) << a.name;
  }
  // The theme belongs to the root shared by the tests, not to this scene. It has to be set back
  // afterwards, or later tests would run with still pictures.
  test::root().theme().setReduceMotion(true);
  for (const auto& a : arts) {
    auto* clock = qvariant_cast<QObject*>(scene.find(a.name)->property("clock"));
    EXPECT_FALSE(clock->property("ticking").toBool()) << a.name;
    // Each picture has a still moment of its own, and must show exactly that one and not the
    // moment at which it was stopped.
    EXPECT_DOUBLE_EQ(clock->property("t").toDouble(), a.still) << a.name;
  }
  test::root().theme().setReduceMotion(false);
  // The still frame of the settings picture: switch on, no card, no click ring.
  auto* frame = qvariant_cast<QObject*>(scene.find("settings")->property("frame"));
  // Reduced motion is off again by now, so the fixed time below comes from `finished` alone. It is
  // 6.0, not the 5.6 used for reduced motion.
  scene.find("settings")->setProperty("finished", true);
  EXPECT_DOUBLE_EQ(frame->property("t").toDouble(), 6.0);
  EXPECT_DOUBLE_EQ(frame->property("switchOn").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(frame->property("card").toDouble(), 0.0);
  // The ring is hidden by its opacity, not by its visible flag, so the opacity is what has to be
  // checked.
  EXPECT_FALSE(scene.item("clickRing")->opacity() > 0);
}

}  // namespace
}  // namespace setupPagesTest
}  // namespace wren::ui
