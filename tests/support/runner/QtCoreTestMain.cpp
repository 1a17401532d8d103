// A GoogleTest main inside one QCoreApplication, for suites that need Qt's event loop and nothing
// to draw on.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
