// The end-to-end executables' entry: the application object first, then the tests.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "GalleryRender.h"

int main(int argc, char** argv) {
  wren::ui::GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
