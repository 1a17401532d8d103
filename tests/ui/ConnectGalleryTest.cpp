// The connect page's gallery loads and draws in both appearances without a QML warning.
#include <gtest/gtest.h>

#include "GalleryRender.h"
#include "ui/UiHarness.h"

namespace wren::ui {
namespace {

TEST(ConnectGallery, RendersInBothAppearances) {
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/ConnectGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  // It starts light: only a change of appearance brings a new frame.
  for (bool dark : {true, false}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    // The dashboard's base fills the first frame.
    EXPECT_TRUE(test::near(frame.pixelColor(40, 300), test::token("base", dark), 6)) << dark;
  }
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace wren::ui
