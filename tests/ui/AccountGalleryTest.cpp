// The account and devices pages' gallery loads and draws in both appearances without a QML warning.
#include <gtest/gtest.h>

#include "GalleryRender.h"
#include "ui/UiHarness.h"

namespace wren::ui {
namespace {

TEST(AccountGallery, RendersInBothAppearances) {
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/AccountGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  for (bool dark : {true, false}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(
        test::near(frame.pixelColor(frame.width() - 4, frame.height() - 4), test::token("base", dark)));
  }
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace wren::ui
