// The latency bars: sizes fixed for every grade, as many lit as the grade allows in its colour.
#include <gtest/gtest.h>

#include "ui/UiHarness.h"

namespace wren::ui {
namespace latencyBarsTest {
namespace {

TEST(LatencyBars, LitBarsAndColoursPerGrade) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 100; height: 40; color: Theme.base
        LatencyBars { objectName: "bars"; x: 10; y: 10 }
    })"));
  auto* bars = scene.item("bars");
  struct Case {
    int grade;  // LatencyLook.Grade
    int lit;
    const char* colour;
  };
  const Case cases[] = {{0, 3, "mint"}, {1, 2, "amber"}, {2, 1, "rose"}, {3, 0, nullptr}};
  const QColor base = test::token("base", false), quiet = test::token("hairlineHi", false);
  for (const auto& c : cases) {
    bars->setProperty("grade", c.grade);
    QImage frame = scene.grab();
    EXPECT_EQ(bars->width(), 13);
    EXPECT_EQ(bars->height(), 11);
    for (int i = 0; i < 3; ++i) {
      const int x = 10 + 5 * i + 1;
      const QColor want = i < c.lit ? test::token(c.colour, false) : quiet;
      EXPECT_TRUE(test::near(frame.pixelColor(x, 10 + 10), want, 4)) << "grade " << c.grade << " bar " << i;
      // Bar i is 3i + 5 tall, standing on the bottom edge.
      const int top = 10 + 11 - (3 * i + 5);
      EXPECT_TRUE(test::near(frame.pixelColor(x, top + 1), want, 4)) << "grade " << c.grade << " bar " << i;
      EXPECT_TRUE(test::near(frame.pixelColor(x, top - 1), base, 4)) << "grade " << c.grade << " bar " << i;
    }
  }
}

}  // namespace
}  // namespace latencyBarsTest
}  // namespace wren::ui
