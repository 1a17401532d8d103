// Each section's gallery loads and draws in both appearances without a QML warning: the page's base
// colour at a point the gallery leaves empty.
#include <gtest/gtest.h>

#include "GalleryRender.h"
#include "ui/UiHarness.h"

namespace wren::ui {
namespace desktopGalleryTest {
namespace {

TEST(Gallery, EachSectionsGalleryRendersInBothAppearances) {
  struct Case {
    const char* qml;
    bool bottomRight;  // else a point in the first column's empty space
  };
  const Case cases[] = {{"DesktopGallery.qml", true},
                        {"AccountGallery.qml", true},
                        {"NarrowGallery.qml", true},
                        {"ConnectGallery.qml", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qml);
    GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/") + QString::fromLatin1(c.qml)));
    ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
    // The pages start light and have no animation that must run: a change of appearance brings a frame.
    for (bool dark : {true, false}) {
      ASSERT_TRUE(gallery.switchAppearance(dark));
      QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(frame.isNull());
      const QPoint at = c.bottomRight ? QPoint(frame.width() - 4, frame.height() - 4) : QPoint(40, 300);
      EXPECT_TRUE(test::near(frame.pixelColor(at), test::token("base", dark), c.bottomRight ? 3 : 6)) << dark;
    }
    EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
  }
}

}  // namespace
}  // namespace desktopGalleryTest
}  // namespace wren::ui
