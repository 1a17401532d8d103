// The sign-in screens as tables over their item trees: the button group in each state of the flow,
// the page's three forms, Escape and close, the e-mail view's four button rows, the legal links, the
// mark, the window raise, the browser opener's fallback and the sign-in gallery in both appearances.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "GalleryRender.h"
#include "platform/desktop/XdgOpen.h"
#include "support/TempDir.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"
#include "ui/signin/PortalUrlOpener.h"
#include "ui/signin/SignInFront.h"
#include "ui/signin/SignInLook.h"

namespace wren::ui {
namespace signInViewsTest {
namespace {

// Builds the QML for one sign-in page of the given size. The look's properties go in as QML
// source, separated by semicolons, so text values need their own quotes. Each arg call fills the
// lowest marker still left: first the properties, then the width, then the height. A percent sign
// followed by a digit inside the properties would therefore be filled by a later call. The scene
// takes its own size, so callers that change the default pass the same numbers to both.
QString page(const QString& lookProps, int w = 480, int h = 420) {
  return QStringLiteral(R"(
    Item {
        width: %2; height: %3
        SignInLook { id: look; objectName: "look"; %1 }
        SignInPage { objectName: "page"; anchors.fill: parent; look: look }
    })")
      .arg(lookProps)
      .arg(w)
      .arg(h);
}

// Reads the property by name, so an item without one gives an empty string and not an error; the
// comparison with the expected words is what catches a wrong item.
std::string textOf(QQuickItem* item) { return item->property("text").toString().toStdString(); }
QColor colourOf(QQuickItem* item) { return item->property("color").value<QColor>(); }

// The enabled, spinner and failure columns are read only in rows where the card is hidden, so
// their values in the waiting row are not checked.
TEST(SignInViews, ButtonsAndCardInEachStateOfTheFlow) {
  struct Case {
    const char* state;
    const char* props;
    bool enabled, spinner, failure, card;
  } cases[] = {
      {"idle", "", true, false, false, false},
      {"idle after a failure", "failure: \"Sign-in was declined in the browser.\"", true, false, true, false},
      {"starting", "busy: true", false, true, false, false},
      {"waiting", "pending: true", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    for (bool dark : {false, true}) {
      test::Scene scene(page(QString::fromUtf8(c.props)), 480, 420);
      // The appearance is set after the scene is built, so the colours below hold only if the
      // items follow a change of theme. The dark pass starts from the light theme that the pass
      // before it left behind.
      test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      scene.settle();
      EXPECT_EQ(scene.item("waitingCard")->isVisible(), c.card);
      EXPECT_EQ(scene.item("words")->isVisible(), !c.card);
      if (!c.card) {
        EXPECT_EQ(scene.item("signIn")->isEnabled(), c.enabled);
        EXPECT_EQ(scene.item("spinner")->isVisible(), c.spinner);
        EXPECT_EQ(scene.item("failure")->isVisible(), c.failure);
        // The label stays the same while the sign-in is starting; only the spinner and the
        // disabled button tell the busy state apart.
        EXPECT_EQ(textOf(scene.item("signIn")), "Sign in");
        EXPECT_EQ(textOf(scene.item("hint")), "Google or email \u2014 in your browser");
        EXPECT_EQ(colourOf(scene.item("hint")), test::token("textDim", dark));
        if (c.failure) {
          EXPECT_EQ(textOf(scene.item("failure")), "Sign-in was declined in the browser.");
          EXPECT_EQ(colourOf(scene.item("failure")), test::token("rose", dark));
        }
      } else {
        EXPECT_EQ(textOf(scene.item("heading")), "Finish signing in in your browser");
        EXPECT_EQ(textOf(scene.item("explanation")), "This window updates by itself when you\u2019re done.");
        EXPECT_EQ(colourOf(scene.item("heading")), test::token("text", dark));
        EXPECT_EQ(textOf(scene.item("cancel")), "Cancel");
        EXPECT_EQ(textOf(scene.item("reopen")), "Open the page again");
      }
    }
    // The theme belongs to the shared root and outlives the scene. Tests that compare with light
    // tokens without choosing an appearance, such as the e-mail view's, depend on this being put
    // back.
    test::root().theme().setChoice(QStringLiteral("light"));
  }
}

TEST(SignInViews, MapPinsFollowTheLatestLocations) {
  SignInLook look;
  QSignalSpy changed(&look, &SignInLook::locationsChanged);
  auto place = [](const char* name, const char* country) {
    return QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("country"), QString::fromUtf8(country)}};
  };
  // Asks the look for its pins anew on each call, so two calls in a row show whether reading them
  // changes anything.
  auto ids = [&] {
    QStringList out;
    for (const auto& pin : look.pins()) out << pin.toMap().value(QStringLiteral("id")).toString();
    return out;
  };
  EXPECT_TRUE(look.pins().isEmpty());
  look.setLocations({place("Vilnius", "LT"), place("Nowhere", "XX")});
  EXPECT_EQ(ids(), QStringList{QStringLiteral("LT/Vilnius")});  // a place with no coordinate has no pin
  // A second read gives the same single pin: reading does not add to the list.
  EXPECT_EQ(ids(), QStringList{QStringLiteral("LT/Vilnius")});
  // A new list replaces the old one, so the pin from the first call must be gone.
  look.setLocations({place("São Paulo", "BR")});
  EXPECT_EQ(ids(), QStringList{QStringLiteral("BR/São Paulo")});
  // Two calls to the setter give two signals; the reads in between give none.
  EXPECT_EQ(changed.count(), 2);
}

// The rows set no subtitle. The last two differ only in their title, so the look must pick the
// subtitle from the title.
TEST(SignInViews, ThePageInItsThreeForms) {
  struct Case {
    const char* props;
    const char* title;
    const char* subtitle;
    bool close;
  } cases[] = {
      {"", "Privacy without the noise.", "No browsing activity logs.", false},
      {"titled: true; title: \"Sign in to connect\"; closeable: true", "Sign in to connect",
       "Signing in keeps your devices with your account.", true},
      {"titled: true; title: \"Sign in\"; closeable: true", "Sign in", "Your plan and devices follow your account.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    test::Scene scene(page(QString::fromUtf8(c.props)), 480, 420);
    EXPECT_EQ(textOf(scene.item("title")), c.title);
    EXPECT_EQ(textOf(scene.item("subtitle")), c.subtitle);
    EXPECT_EQ(scene.item("close")->isVisible(), c.close);
    // On a 480-wide page the panel is 400 wide. The 400-wide page below gives 352, which is 48
    // less than the page; the same margin here would allow 432, so 400 acts as the upper limit.
    EXPECT_NEAR(scene.item("panel")->width(), 400, 0.5);
  }
  test::Scene narrow(page(QString(), 400, 420), 400, 420);
  EXPECT_NEAR(narrow.item("panel")->width(), 352, 0.5);
}

TEST(SignInViews, EscapeCancelsAWaitingSignInThenClosesTheClosablePage) {
  test::Scene scene(page(QStringLiteral("pending: true; closeable: true; titled: true; title: \"Sign in\"")), 480, 420);
  QObject* look = scene.find("look");
  // The look is made in QML and reached as a plain QObject, so the signals are named by string. A
  // misspelt name fails at run time and not at compile time.
  QSignalSpy cancels(look, SIGNAL(cancelRequested()));
  QSignalSpy closes(look, SIGNAL(closeRequested()));
  // Key events go to the item that has the focus, so the page must take it before Escape is sent.
  scene.item("page")->forceActiveFocus();
  QTest::keyClick(&scene.window(), Qt::Key_Escape);
  EXPECT_EQ(cancels.count(), 1);
  EXPECT_EQ(closes.count(), 0);
  // Escape only emits the request and leaves the pending flag alone, so the test plays the model's
  // part here. Without this step the second Escape would meet a sign-in that still waits.
  look->setProperty("pending", false);  // the model cleared the sign-in
  scene.settle();
  EXPECT_TRUE(scene.item("words")->isVisible());
  QTest::keyClick(&scene.window(), Qt::Key_Escape);
  EXPECT_EQ(closes.count(), 1);
  // The close button closes without cancelling, also while a sign-in waits.
  look->setProperty("pending", true);
  scene.settle();
  QRectF box = scene.item("close")->mapRectToScene(QRectF(0, 0, 28, 28));
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box.center().toPoint());
  // The count of two is one close from the second Escape and one from this click; the cancel count
  // still stands at the one from the first Escape.
  EXPECT_EQ(closes.count(), 2);
  EXPECT_EQ(cancels.count(), 1);

  // The first-run form: Escape only cancels.
  test::Scene firstRun(page(QString()), 480, 420);
  QSignalSpy firstCloses(firstRun.find("look"), SIGNAL(closeRequested()));
  firstRun.item("page")->forceActiveFocus();
  QTest::keyClick(&firstRun.window(), Qt::Key_Escape);
  EXPECT_EQ(firstCloses.count(), 0);
}

TEST(SignInViews, ButtonsActOnlyWhenTheyMay) {
  test::Scene scene(page(QString()), 480, 420);
  QObject* look = scene.find("look");
  QSignalSpy starts(look, SIGNAL(startRequested()));
  // Only the top 20 units of the button's height are used, so the click lands in the middle of its
  // width, 10 below its top edge. The point is worked out once and used again after the button
  // turns busy, so both clicks hit the same spot.
  QRectF box = scene.item("signIn")->mapRectToScene(QRectF(0, 0, scene.item("signIn")->width(), 20));
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box.center().toPoint());
  EXPECT_EQ(starts.count(), 1);
  look->setProperty("busy", true);
  scene.settle();
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box.center().toPoint());
  // The count stays at one: the click on the busy button asked for nothing.
  EXPECT_EQ(starts.count(), 1);
}

// The setup text becomes part of the form's QML. Moving to the code stage is a function call and
// not a property, so those rows make it when the component completes. The code row types 12-34 56,
// six digits with separators between them, and the button must still be enabled.
TEST(SignInViews, EmailViewButtonRows) {
  struct Case {
    const char* name;
    const char* setup;
    const char* title;
    const char* button;
    bool enabled;
    bool codeField;
  } cases[] = {
      {"address", "email: \"me@example.com\"", "Enter your email", "Send code", true, false},
      {"sending", "email: \"me@example.com\"; busy: true", "Enter your email", "Sending\u2026", false, false},
      {"code", "Component.onCompleted: { stage(\"me@example.com\", \"\"); code = \"12-34 56\" }", "Check your email",
       "Continue", true, true},
      {"checking", "busy: true; Component.onCompleted: stage(\"me@example.com\", \"\")", "Check your email",
       "Checking\u2026", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Scene scene(QStringLiteral(R"(
      Item {
          width: 360; height: 560
          SignInLook { id: look }
          EmailSignInLook { id: form; objectName: "form"; %1 }
          EmailSignInView { anchors.fill: parent; form: form; look: look }
      })")
                          .arg(QString::fromUtf8(c.setup)),
                      360, 560);
    EXPECT_EQ(textOf(scene.item("title")), c.title);
    EXPECT_EQ(textOf(scene.item("submit")), c.button);
    EXPECT_EQ(scene.item("submit")->isEnabled(), c.enabled);
    EXPECT_EQ(scene.item("codeField")->isVisible(), c.codeField);
    EXPECT_EQ(scene.item("emailField")->isVisible(), !c.codeField);
    EXPECT_EQ(scene.item("sentLine")->isVisible(), c.codeField);
    if (c.codeField) {
      EXPECT_EQ(textOf(scene.item("sentLine")), "We sent a six-digit code to me@example.com.");
      // No appearance is chosen in this test, so the expected colour is the light one.
      EXPECT_EQ(colourOf(scene.item("sentLine")), test::token("textDim", false));
    }
  }
}

TEST(SignInViews, LegalLinksOpenTheSitePages) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 300; height: 60
        SignInLook { id: look; objectName: "look" }
        LegalLinks { anchors.fill: parent; look: look }
    })"),
                    300, 60);
  QSignalSpy opened(scene.find("look"), SIGNAL(linkOpened(QString)));
  for (const char* name : {"terms", "privacy"}) {
    QQuickItem* link = scene.item(name);
    EXPECT_GE(link->width(), 44);
    EXPECT_GE(link->height(), 44);
    // Clicks two units inside the top left corner and not on the centre, so the whole target of at
    // least 44 by 44 has to react, not just the words in it.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                      link->mapRectToScene(QRectF(0, 0, link->width(), link->height())).topLeft().toPoint() + QPoint(2, 2));
  }
  // Stops the test when a click was lost, since the lines below index both entries. They come in
  // the order of the clicks.
  ASSERT_EQ(opened.count(), 2);
  EXPECT_EQ(opened[0][0].toString().toStdString(), "https://wren.test/terms");
  EXPECT_EQ(opened[1][0].toString().toStdString(), "https://wren.test/privacy");
}

TEST(SignInViews, TheMarkSitsAtTheTopLeadingCorner) {
  // The item is 24 wide but 40 high, so a square mark leaves 16 units free. The sample at y 2
  // falls in the mark and the one at y 34 lies 10 below the square, still inside the item; a mark
  // centred in the height or stretched to it would fail.
  test::Scene scene(QStringLiteral("Item { width: 100; height: 100; GoogleMark { width: 24; height: 40 } }"), 100, 100);
  QImage frame = scene.grab();
  // Red piece near the top of the 24-point square; nothing but the background under it.
  EXPECT_TRUE(test::near(frame.pixelColor(12, 2), QColor(0xEA, 0x43, 0x35), 40)) << frame.pixelColor(12, 2).name().toStdString();
  EXPECT_TRUE(test::near(frame.pixelColor(12, 34), Qt::white, 3));
}

TEST(SignInViews, PlatformAccountButtonFollowsTheAppearance) {
  for (bool dark : {false, true}) {
    test::Scene scene(QStringLiteral("Item { width: 300; height: 60; PlatformAccountButton { objectName: \"button\"; width: 300 } }"),
                      300, 60);
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    scene.settle();
    QQuickItem* button = scene.item("button");
    EXPECT_EQ(textOf(button), "Continue with Apple");
    // Fill and ink swap with the appearance: black with white ink in light, white with black ink
    // in dark.
    EXPECT_EQ(button->property("fill").value<QColor>(), dark ? QColor(Qt::white) : QColor(Qt::black));
    EXPECT_EQ(button->property("ink").value<QColor>(), dark ? QColor(Qt::black) : QColor(Qt::white));
    QImage frame = scene.grab();
    // The properties alone do not prove what is drawn, so a pixel of the rendered button is
    // compared as well.
    EXPECT_TRUE(test::near(frame.pixelColor(6, 18), dark ? QColor(Qt::white) : QColor(Qt::black), 6));
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

TEST(SignInFront, RaiseRestoresShowsAndAsksForAttentionWhereFocusIsRefused) {
  QQuickWindow window;
  window.setObjectName(QStringLiteral("main"));
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
  EXPECT_EQ(SignInFront::mainWindow(), &window);
  // Minimised and then hidden, so that raising has two separate things to undo; both are checked
  // below.
  window.setWindowStates(Qt::WindowMinimized);
  window.hide();
  int alerts = 0;
  // The callback stands in for the attention request, so the test can count the requests.
  SignInFront::raise(&window, [&](QWindow*) { ++alerts; });
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
  // Either the desktop gave the focus, or the window asked for attention once.
  for (int i = 0; i < 200 && alerts == 0 && !window.isActive(); ++i) QTest::qWait(25);
  // Waits past the settle time before counting, so that a request made late, or a second one, is
  // still seen.
  QTest::qWait(SignInFront::settleMs + 100);
  // Whether the focus is given depends on the desktop running the test, so both outcomes pass, but
  // each with its own exact count.
  EXPECT_EQ(alerts, window.isActive() ? 0 : 1);

  // A window the desktop did not hand the focus to asks for attention.
  QQuickWindow refusing;
  refusing.resize(100, 50);
  int refusedAlerts = 0;
  // The third argument answers false, which makes the refusal certain whatever the desktop does.
  // This window was never shown before, so raising it must also show it.
  SignInFront::raise(&refusing, [&](QWindow*) { ++refusedAlerts; }, [](QWindow*) { return false; });
  for (int i = 0; i < 200 && refusedAlerts == 0; ++i) QTest::qWait(25);
  EXPECT_TRUE(refusing.isVisible());
  EXPECT_EQ(refusedAlerts, 1);
}

TEST(PortalUrlOpener, WithoutAPortalTheOpenerProgramGetsTheAddressAsOneArgument) {
  ::wren::test::TempDir dir;
  const auto script = dir.path() / "opener";
  const auto out = dir.path() / "opened";
  {
    QFile f(QString::fromStdString(script.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes the number of its arguments, a bar and the first argument. The %s markers
    // carry no digit, so arg fills only the output path. No line end is written, which lets the
    // result be compared exactly.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\n").arg(QString::fromStdString(out.string())).toUtf8());
    // The script must be executable to be started. The block then closes the file before the
    // opener runs it, because Linux refuses to execute a file that is still open for writing.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The test's private session bus has no portal.
  PortalUrlOpener opener(QDBusConnection::sessionBus(), std::make_shared<XdgOpen>(script.string()));
  EXPECT_FALSE(opener.open("http://wren.test/x")) << "only https addresses are handed over";
  EXPECT_FALSE(opener.open("https://wren.test/a b"));
  // The address holds characters a shell would act on: an ampersand, a semicolon and a command
  // substitution. They must arrive unchanged.
  ASSERT_TRUE(opener.open("https://wren.test/link?code=A&x=$(id);y"));
  QString got;
  // The call returns before the script has written its file, so the result is polled for up to
  // about 5 s while qWait keeps the event loop running. The shell creates the file before filling
  // it, so an empty read means trying again.
  for (int i = 0; i < 200 && got.isEmpty(); ++i) {
    QTest::qWait(25);
    QFile f(QString::fromStdString(out.string()));
    if (f.open(QIODevice::ReadOnly)) got = QString::fromUtf8(f.readAll());
  }
  // The leading 1 is the argument count: the address was neither split nor joined by others.
  EXPECT_EQ(got.toStdString(), "1|https://wren.test/link?code=A&x=$(id);y");
}

TEST(SignInGallery, RendersInBothAppearances) {
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/SignInGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  for (bool dark : {false, true}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    // A point four pixels in from the bottom right corner shows the page background, which must
    // have followed the switch.
    EXPECT_TRUE(test::near(frame.pixelColor(frame.width() - 4, frame.height() - 4), test::token("base", dark)));
    // The first "Sign in" button is the accent.
    auto* first = gallery.window()->findChild<QQuickItem*>(QStringLiteral("idleButtons"));
    ASSERT_TRUE(first);
    // Takes a point near the button's top left corner and maps it to the scene. It is then used
    // directly as a pixel position, so the frame must have one pixel per scene unit.
    QPointF p = first->mapToScene(QPointF(12, 6));
    EXPECT_TRUE(test::near(frame.pixelColor(p.toPoint()), test::token("mint", dark)))
        << frame.pixelColor(p.toPoint()).name().toStdString();
  }
}

}  // namespace
}  // namespace signInViewsTest
}  // namespace wren::ui
