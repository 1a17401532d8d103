// The set-up as the main window shows it: the pictures of its pages drawn at the size they are shown
// at (no item scaled, at any device pixel ratio: the wren_ui_tests.SetupArtShownSize_2x entry runs
// them at QT_SCALE_FACTOR=2), and the first screen of a user who is not signed in, where the step dots
// lie over the connect page.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

#include "DesktopModelRig.h"
#include "MainWindowRig.h"
#include "core/CoreResources.h"
#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "ui/UiHarness.h"
#include "ui/setup/SetupState.h"

namespace wren::ui {
namespace setupInWindowTest {
namespace {

using test::MainWindowRig;

struct LanguageTable {
  explicit LanguageTable(const std::string& lang) : before(TextLookup::installed()) {
    auto t = StringTable::load(wren::test::sourceResources() / "i18n" / (lang + ".json"));
    EXPECT_TRUE(t) << lang;
    if (t) TextLookup::install(std::make_shared<const StringTable>(std::move(*t)));
  }
  ~LanguageTable() { TextLookup::install(before); }
  std::shared_ptr<const StringTable> before;
};

// The main window at `size` (empty: the size it opens at) over a model in `scene`, with the set-up
// state the application hands it.
struct SetupWindow {
  SetupWindow(ModelScene scene, QSize size, const std::function<void(SetupState&)>& prepare) {
    prepare(setup);
    w = std::make_unique<MainWindowRig>(scene, size);
    if (!w->window) return;
    w->window->setProperty("setup", QVariant::fromValue(&setup));
    w->flush();
    QTest::qWait(50);
    w->flush();
  }
  ~SetupWindow() { w.reset(); }
  SetupState setup;
  std::unique_ptr<MainWindowRig> w;
};

std::string pictureSuffix(const QQuickWindow& window) {
  return window.devicePixelRatio() > 1.5 ? "2x" : "1x";
}

// Whether `item` or any item it lies in is scaled or otherwise transformed.
std::string transformedAlong(const QQuickItem* item) {
  for (const QQuickItem* i = item; i != nullptr; i = i->parentItem()) {
    if (i->scale() != 1.0) return i->objectName().toStdString() + " is scaled by " + std::to_string(i->scale());
    if (i->rotation() != 0.0) return i->objectName().toStdString() + " is rotated";
  }
  return "";
}

struct ArtPart {
  const char* name;
  double designWidth, designHeight;
};

struct ArtCase {
  const char* page;       // the set-up step
  const char* pageName;   // the page's object name
  double designHeight;    // the picture's design height
  std::vector<ArtPart> parts;
};

// The ready page's disc, halo, mark and badge, and the configuration page's prompt and card: each is
// drawn at its design size times the picture's shown size over its design size, and nothing on the
// way up to the window scales it (the software scene graph draws a scaled rounded rectangle from a
// picture of its unscaled size, with jagged edges).
TEST(SetupArtShownSize, EachPartIsDrawnAtTheSizeShown) {
  const ArtCase cases[] = {
      {"ready", "readyPage", 180, {{"halo", 168, 168}, {"disc", 112, 112}, {"mark", 56, 44}, {"badge", 34, 34}}},
      {"configuration", "configurationPage", 200, {{"prompt", 250, -1}, {"card", 150, 96}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    SetupWindow s(ModelScene::signedIn, QSize(), [&](SetupState& setup) {
      setup.setStep(QString::fromLatin1(c.page));
      setup.setShowsPage(true);
      setup.setConfiguration(QStringLiteral("missing"));
    });
    ASSERT_TRUE(s.w->window);
    // The configuration picture's card at rest: the loop's frame where it stands whole.
    QQuickItem* page = MainWindowRig::under(s.w->window->contentItem(), c.pageName);
    ASSERT_NE(page, nullptr);
    page->setProperty("artPhase", 3.0);
    s.w->flush();
    QQuickItem* artBox = MainWindowRig::under(page, "art");
    ASSERT_NE(artBox, nullptr);
    ASSERT_TRUE(s.w->inView(artBox));
    const double k = artBox->height() / c.designHeight;
    EXPECT_GT(std::abs(k - 1), 0.01) << "the picture is shown at its design size; pick a size where it is not";
    for (const auto& part : c.parts) {
      SCOPED_TRACE(part.name);
      QQuickItem* item = MainWindowRig::under(artBox, part.name);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(transformedAlong(item), "");
      const QRectF shown = MainWindowRig::sceneRect(item);
      EXPECT_NEAR(item->width(), part.designWidth * k, 0.5);
      EXPECT_NEAR(shown.width(), part.designWidth * k, 0.5);
      if (part.designHeight > 0) {
        EXPECT_NEAR(shown.height(), part.designHeight * k, 0.5);
      }
      EXPECT_TRUE(artBox->mapRectToScene(QRectF(0, 0, artBox->width(), artBox->height())).contains(shown))
          << "inside the picture";
    }
    // The window's picture has a pixel per device pixel.
    const QImage frame = s.w->window->grabWindow();
    EXPECT_NEAR(frame.width(), s.w->window->width() * s.w->window->devicePixelRatio(), 1);
    s.w->picture(QStringLiteral("setup-%1-%2").arg(QString::fromLatin1(c.page),
                                                   QString::fromStdString(pictureSuffix(*s.w->window))));
  }
}

// The part of `item` that shows: its rectangle cut by every clipping item around it.
QRectF visiblePart(const QQuickItem* item) {
  QRectF r = MainWindowRig::sceneRect(item);
  for (const QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem())
    if (up->clip()) r = r.intersected(MainWindowRig::sceneRect(up));
  return r;
}

// The texts drawn under `root` that show.
QList<QQuickItem*> drawnTexts(QQuickItem* root) {
  QList<QQuickItem*> out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() && !visiblePart(item).isEmpty())
      out << item;
    for (auto* child : item->childItems()) walk(child);
  };
  walk(root);
  return out;
}

// A user who has not signed in yet opens the window: the connect page with the set-up's step dots at
// the bottom. The dots and the side column's "Locations" heading lie wholly inside the window, the
// heading above the dots, and no text of the page shows at the dots' height.
TEST(SignedOutFirstScreen, TheDotsAndTheLocationsHeadingShowWhole) {
  struct Case {
    QSize size;  // empty: the size the window opens at
    const char* lang;
  } const cases[] = {{QSize(), "en"}, {QSize(), "ru"}, {QSize(1200, 800), "en"}, {QSize(1200, 800), "ru"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + (c.size.isEmpty() ? " default size" : " 1200x800"));
    LanguageTable table(c.lang);
    SetupWindow s(ModelScene::signedOut, c.size, [](SetupState& setup) {
      setup.setStep(QStringLiteral("signIn"));
      setup.setShowInstalledNote(false);
    });
    ASSERT_TRUE(s.w->window);
    MainWindowRig& w = *s.w;
    if (c.size.isEmpty() && w.window->devicePixelRatio() < 1.5) {
      EXPECT_EQ(w.window->size(), QSize(720, 600)) << "the window opens at its default size";
    }
    QQuickItem* dots = w.shown("dots");
    ASSERT_NE(dots, nullptr) << "the step dots show";
    EXPECT_TRUE(w.inView(dots)) << "the dots lie inside the window";
    QQuickItem* heading = w.shown("locationsHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(w.inView(heading)) << "the Locations heading shows whole: " << MainWindowRig::sceneRect(heading).y()
                                   << "+" << heading->height() << " in " << w.window->height();
    // The dots have the bottom of the window to themselves: no text of the section's page shows
    // beside, under or below them.
    const QRectF dotsRect = MainWindowRig::sceneRect(dots);
    QQuickItem* pageArea = w.shown("pageArea");
    ASSERT_NE(pageArea, nullptr);
    const QRectF pageRect = MainWindowRig::sceneRect(pageArea);
    const QRectF band(pageRect.left(), dotsRect.top(), pageRect.width(), w.window->height() - dotsRect.top());
    EXPECT_LE(MainWindowRig::sceneRect(heading).bottom(), dotsRect.top()) << "the heading lies above the dots";
    for (QQuickItem* text : drawnTexts(pageArea)) {
      EXPECT_FALSE(visiblePart(text).intersects(band))
          << "\"" << text->property("text").toString().toStdString() << "\" shows at the dots' height";
    }
    if (c.size.isEmpty()) {
      w.picture(QStringLiteral("signed-out-%1-%2").arg(QString::fromLatin1(c.lang),
                                                        QString::fromStdString(pictureSuffix(*w.window))));
    }
  }
}

}  // namespace
}  // namespace setupInWindowTest
}  // namespace wren::ui
