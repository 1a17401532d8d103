// The flag images (crop and cache), the appearance setting, the relaunch, the taskbar policy, the
// clipboard action and the type scale's steady digits.
#include <gtest/gtest.h>


#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <thread>

#include "core/CoreResources.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/UiHarness.h"
#include "ui/desktop/ProcessRelauncher.h"
#include "ui/desktop/QtSystemActions.h"
#include "ui/desktop/WindowTaskbarPolicy.h"
#include "ui/geo/FlagImages.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/AppearanceSetting.h"
#include "ui/theme/ThemeAppearance.h"
#include "ui/theme/Theme.h"
#include "ui/type/WrenFont.h"

namespace wren::ui {
namespace desktopServicesTest {
namespace {

// An atlas of three rows whose every cell is filled with a colour that encodes its number.
struct Atlas {
  QTemporaryDir dir;
  CountryFlagArtwork::Atlas atlas;
  explicit Atlas(std::string_view index) {
    QImage image(16 * 96, 2 * 72, QImage::Format_RGB32);
    QPainter p(&image);
    for (int n = 0; n < 32; ++n) p.fillRect((n % 16) * 96, (n / 16) * 72, 96, 72, QColor(n * 7, 255 - n * 7, 128));
    p.end();
    QString file = dir.filePath(QStringLiteral("atlas.png"));
    image.save(file);
    atlas.index = CountryFlagArtwork::parseIndex(index);
    atlas.image = file.toStdString();
    atlas.width = image.width();
    atlas.height = image.height();
  }
};

TEST(FlagImages, CellsAreCutOnceAndServedFromTheCache) {
  Atlas a("de fr\n it  es ch at be nl lu dk se no fi is ie gb pt pl");  // "pl" is cell 17
  FlagImages flags(a.atlas);
  const struct {
    const char* code;
    int cell;  // -1: no image
  } cases[] = {{"DE", 0}, {"de", 0}, {" de ", 0}, {"pl", 17}, {"", -1}, {"zz", -1}, {"d e", -1}};
  for (const auto& c : cases) {
    QImage image = flags.image(QString::fromLatin1(c.code));
    if (c.cell < 0) {
      EXPECT_TRUE(image.isNull()) << c.code;
      continue;
    }
    ASSERT_EQ(image.size(), QSize(96, 72)) << c.code;
    EXPECT_EQ(image.pixelColor(48, 36), QColor(c.cell * 7, 255 - c.cell * 7, 128)) << c.code;
    EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(95, 71)) << c.code;  // the whole cell, nothing beside it
  }
  EXPECT_EQ(flags.cuts(), 2);  // de once (whatever its spelling), pl once
}

// The decoded atlas is let go after the cuts; cut flags stay, a new one decodes the atlas again.
TEST(FlagImages, AtlasIsReleasedAfterTheCuts) {
  Atlas a("de fr it es ch at be nl lu dk se no fi is ie gb pt pl");
  FlagImages flags(a.atlas, nullptr, 20);
  ASSERT_FALSE(flags.image(QStringLiteral("de")).isNull());
  EXPECT_TRUE(flags.atlasLoaded());
  for (int i = 0; i < 1000 && flags.atlasLoaded(); ++i) QTest::qWait(10);
  EXPECT_FALSE(flags.atlasLoaded());
  EXPECT_FALSE(flags.image(QStringLiteral("DE")).isNull());  // from the cache
  EXPECT_EQ(flags.decodes(), 1);
  EXPECT_FALSE(flags.atlasLoaded());
  ASSERT_FALSE(flags.image(QStringLiteral("pl")).isNull());
  EXPECT_EQ(flags.decodes(), 2);
  EXPECT_EQ(flags.cuts(), 2);
}

// A flag with its own file of the cell's size is read from it, without the atlas; one without (or
// with a file of another size) is cut from the atlas.
TEST(FlagImages, AFlagsOwnFileServesItAndTheAtlasServesTheRest) {
  Atlas a("de fr it es ch at be nl lu dk se no fi is ie gb pt pl");
  const QDir cells(a.dir.filePath(QStringLiteral("cells")));
  ASSERT_TRUE(cells.mkpath(QStringLiteral(".")));
  QImage own(96, 72, QImage::Format_ARGB32);
  own.fill(QColor(1, 2, 3));
  ASSERT_TRUE(own.save(cells.filePath(QStringLiteral("de.png"))));
  ASSERT_TRUE(own.scaled(48, 36).save(cells.filePath(QStringLiteral("fr.png"))));  // not a cell's size
  FlagImages flags(a.atlas);

  EXPECT_EQ(flags.image(QStringLiteral(" DE ")).pixelColor(48, 36), QColor(1, 2, 3));
  EXPECT_FALSE(flags.atlasLoaded());
  EXPECT_EQ(flags.decodes(), 0);
  EXPECT_EQ(flags.image(QStringLiteral("fr")).pixelColor(48, 36), QColor(7, 248, 128));  // cell 1 of the atlas
  EXPECT_EQ(flags.image(QStringLiteral("pl")).pixelColor(48, 36), QColor(17 * 7, 255 - 17 * 7, 128));
  EXPECT_EQ(flags.image(QStringLiteral("de")).pixelColor(48, 36), QColor(1, 2, 3));  // from the cache
  EXPECT_EQ(flags.reads(), 1);
  EXPECT_EQ(flags.cuts(), 2);
  EXPECT_EQ(flags.decodes(), 1);
}

// The shipped flags each have their own file, the same pixels as their atlas cell: a screen's flags
// never decode the atlas.
TEST(FlagImages, EveryShippedFlagHasItsOwnFileWithItsAtlasCellsPixels) {
  test::root();  // points the resources at the source tree
  const auto& shared = CountryFlagArtwork::shared();
  ASSERT_GT(shared.index.size(), 200u);
  const QImage atlas(QString::fromStdString(shared.image.string()));
  ASSERT_FALSE(atlas.isNull());
  FlagImages flags(shared);
  for (const auto& [code, n] : shared.index) {
    const auto cell = CountryFlagArtwork::cell(code, shared);
    ASSERT_TRUE(cell) << code;
    const QImage expected = atlas.copy(cell->x, cell->y, cell->width, cell->height);
    const QImage image = flags.image(QString::fromStdString(code));
    ASSERT_EQ(image.size(), expected.size()) << code;
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32)) << code;
  }
  EXPECT_EQ(flags.reads(), static_cast<int>(shared.index.size()));
  EXPECT_EQ(flags.decodes(), 0);
  EXPECT_FALSE(flags.atlasLoaded());
}

TEST(FlagImages, MissingPiecesGiveNoImage) {
  test::root();  // points the resources at the source tree
  Atlas noIndex("");
  FlagImages withoutIndex(noIndex.atlas);
  EXPECT_TRUE(withoutIndex.image(QStringLiteral("de")).isNull());
  EXPECT_FALSE(withoutIndex.atlasLoaded());  // never decoded without an index hit

  Atlas outside("de");
  outside.atlas.index["xx"] = 40;  // a cell beyond the image
  outside.atlas.image = "/nonexistent/atlas.png";
  FlagImages broken(outside.atlas);
  EXPECT_TRUE(broken.image(QStringLiteral("de")).isNull());
  EXPECT_TRUE(broken.image(QStringLiteral("xx")).isNull());
  EXPECT_EQ(broken.cuts(), 0);

  // The shipped atlas serves a real flag of the cell's size.
  FlagImages shipped(CountryFlagArtwork::shared());
  EXPECT_EQ(shipped.image(QStringLiteral("DE")).size(), QSize(96, 72));
}

TEST(Appearance, SettingStoresThenApplies) {
  wren::test::TempDir dir;
  SettingsStore store(dir.path() / "settings.json");
  Theme theme(nullptr);
  theme.setSystemDark(true);
  store.set("appearance", std::string("Dark"));  // letter case counts: follows the system
  ThemeAppearance::applyStored(store, theme);
  EXPECT_EQ(theme.choice(), QStringLiteral("system"));
  EXPECT_TRUE(theme.dark());

  AppearanceSetting setting(nullptr, &store, &theme);
  const struct {
    const char* chosen;
    const char* stored;
    bool dark;
  } cases[] = {{"light", "light", false}, {"dark", "dark", true}, {"system", "system", true}, {"bogus", "system", true}};
  for (const auto& c : cases) {
    setting.setChoice(QString::fromLatin1(c.chosen));
    EXPECT_EQ(SettingsStore(dir.path() / "settings.json").getString("appearance"), c.stored) << c.chosen;
    EXPECT_EQ(theme.dark(), c.dark) << c.chosen;
  }
  theme.setSystemDark(false);  // Auto follows the desktop turning light
  EXPECT_FALSE(theme.dark());
  const std::pair<const char*, const char*> symbols[] = {
      {"system", "circle.lefthalf.filled"}, {"light", "sun.max"}, {"dark", "moon"}};
  for (auto [choice, symbol] : symbols) EXPECT_EQ(AppearanceSetting::symbol(QString::fromLatin1(choice)), QLatin1String(symbol));
}

TEST(Relauncher, StartsTheNewInstanceBeforeQuitting) {
  QTemporaryDir dir;
  const QString marker = dir.filePath(QStringLiteral("started"));
  bool markerWhenQuit = false;
  int quits = 0;
  // The "new instance" writes a marker; the quit checks that the instance was started already.
  ProcessRelauncher relauncher(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch \"$0\""), marker},
                               [&] {
                                 ++quits;
                                 for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 markerWhenQuit = QFile::exists(marker);
                               });
  relauncher.relaunch();
  EXPECT_EQ(quits, 1);
  EXPECT_GT(relauncher.lastStarted(), 0);
  EXPECT_TRUE(markerWhenQuit);

  ProcessRelauncher missing(QStringLiteral("/nonexistent/wren"), {}, [&] { ++quits; });
  missing.relaunch();  // quits all the same
  EXPECT_EQ(quits, 2);
  EXPECT_EQ(missing.lastStarted(), 0);
}

TEST(TaskbarPolicy, AccessoryWindowsLeaveTheTaskbar) {
  QWindow window;
  window.show();
  WindowTaskbarPolicy policy;
  policy.set(TaskbarPolicy::Mode::accessory);
  EXPECT_EQ(policy.current(), TaskbarPolicy::Mode::accessory);
  EXPECT_TRUE(window.flags().testFlag(Qt::Tool));
  policy.set(TaskbarPolicy::Mode::regular);
  EXPECT_FALSE(window.flags().testFlag(Qt::Tool));
  policy.activate();
}

TEST(SystemActions, CopyPutsPlainTextOnTheClipboard) {
  QtSystemActions actions(nullptr);
  actions.copy("WREN-1234 <b>x</b>");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("WREN-1234 <b>x</b>"));
  actions.open("https://example.test/");  // without an opener nothing happens
}

TEST(TypeScale, FacesScaleAndDigitsStaySteady) {
  test::root();
  EXPECT_TRUE(test::root().missingFonts().isEmpty()) << test::root().missingFonts().join(QLatin1Char(' ')).toStdString();
  Theme theme(nullptr);
  WrenFont fonts(nullptr, &theme);
  EXPECT_EQ(fonts.bold(15), fonts.semibold(15));
  EXPECT_EQ(fonts.caption().pixelSize(), 11);
  theme.setTextScale(2);
  EXPECT_EQ(fonts.caption().pixelSize(), 22);
  EXPECT_EQ(fonts.display().pixelSize(), 52);
  EXPECT_EQ(QFontInfo(fonts.body()).family(), QStringLiteral("Inter"));
  QFont steady = fonts.steadyDigits(fonts.body());
  EXPECT_EQ(QFontInfo(steady).family(), QStringLiteral("Inter Tabular"));
  QFontMetricsF plain(fonts.body()), tabular(steady);
  EXPECT_NE(plain.horizontalAdvance(QStringLiteral("111")), plain.horizontalAdvance(QStringLiteral("888")));
  EXPECT_EQ(tabular.horizontalAdvance(QStringLiteral("1:11")), tabular.horizontalAdvance(QStringLiteral("8:88")));
}

}  // namespace
}  // namespace desktopServicesTest
}  // namespace wren::ui
