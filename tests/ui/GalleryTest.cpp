// The gallery shows every component in each state; it loads and draws in both appearances.
#include <gtest/gtest.h>

#include "GalleryRender.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace galleryTest {
namespace {

TEST(Gallery, RendersEveryComponentInBothAppearances) {
  GalleryRender gallery(test::root());
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  for (bool dark : {false, true, false}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    // The window's empty corner is the page background; the first solid button is the accent.
    EXPECT_TRUE(test::near(frame.pixelColor(frame.width() - 4, frame.height() - 4), test::token("base", dark)));
    EXPECT_TRUE(test::near(frame.pixelColor(24, 56), test::token("mint", dark)))
        << frame.pixelColor(24, 56).name().toStdString();
  }
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
}

TEST(Gallery, SetupPagesRenderInBothAppearancesWithoutWarnings) {
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/SetupGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  for (bool dark : {false, true, false}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(test::near(frame.pixelColor(frame.width() - 4, frame.height() - 4), test::token("base", dark)));
  }
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace galleryTest
}  // namespace wren::ui
