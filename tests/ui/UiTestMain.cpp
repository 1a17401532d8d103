// The UI suite runs inside one QGuiApplication on the display that tests/support/with-display-session
// provides.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "GalleryRender.h"

int main(int argc, char** argv) {
  wren::ui::GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
