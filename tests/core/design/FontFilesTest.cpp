#include <gtest/gtest.h>

#include <fstream>

#include "core/CoreResources.h"

namespace wren {
namespace fontFilesTest {
namespace {

// The faces the type scale names must ship as OpenType files under those names.
TEST(FontFiles, EveryFaceOfTheTypeScaleShips) {
  const char* files[] = {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "InterTight-SemiBold.ttf",
                         "InterTight-Medium.ttf"};
  for (const char* f : files) {
    std::ifstream in(test::sourceResources() / "fonts" / f, std::ios::binary);
    ASSERT_TRUE(in) << f;
    char magic[4] = {};
    in.read(magic, 4);
    std::string m(magic, 4);
    EXPECT_TRUE(m == "OTTO" || m == std::string("\0\1\0\0", 4)) << f;
  }
}

}  // namespace
}  // namespace fontFilesTest
}  // namespace wren
