// The floating control panel of the desktop pages: the solid look the snapshot tool captures, the
// translucent look of a live window, and what both keep (the rounded shape, the hairline edge).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/UiHarness.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace controlPanelTest {
namespace {

QPoint at(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }

// Sets or clears one environment variable for the life of the object and puts the old value back.
class EnvSwitch {
 public:
  EnvSwitch(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvSwitch() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The panel sits on black so that the two fill opacities land far apart; its corner shows the black
// through the 20-point rounding, its left edge the hairline, its middle the surface at the look's
// opacity. A caller's radius replaces the default.
TEST(ControlPanel, SnapshotLookIsSolidAndEveryLookKeepsItsEdgeAndCorners) {
  const struct {
    const char* name;
    const char* snapshotVariable;
    double opacity;
  } cases[] = {
      {"live window", nullptr, 0.82},
      {"snapshot tool", "1", 0.94},
      {"switch not exactly 1", "yes", 0.82},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvSwitch snapshot("WREN_SNAPSHOT", c.snapshotVariable);
    test::Scene scene(QStringLiteral(R"(
      Rectangle {
          width: 400; height: 300; color: "#000000"
          ControlPanel { objectName: "panel"; x: 20; y: 20; width: 200; height: 120 }
          ControlPanel { objectName: "square"; x: 240; y: 20; width: 120; height: 120; cornerRadius: 0 }
      })"));
    QQuickItem* panel = scene.item("panel");
    EXPECT_EQ(panel->property("cornerRadius").toReal(), 20);
    EXPECT_DOUBLE_EQ(panel->property("surfaceOpacity").toReal(), c.opacity);

    const QImage frame = scene.grab();
    const QColor black(0, 0, 0);
    const QColor fill = test::blend(test::token("surface", false), black, c.opacity);
    EXPECT_TRUE(test::near(frame.pixelColor(at(panel, 100, 60)), fill, 4))
        << frame.pixelColor(at(panel, 100, 60)).name().toStdString();
    EXPECT_TRUE(test::near(frame.pixelColor(at(panel, 1, 1)), black, 4));  // outside the rounding
    EXPECT_TRUE(test::near(frame.pixelColor(at(panel, 0, 60)), test::token("hairline", false), 12))
        << frame.pixelColor(at(panel, 0, 60)).name().toStdString();
    // Without rounding the corner pixel is the edge itself.
    EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("square"), 0, 0)), test::token("hairline", false), 12));
  }
}

}  // namespace
}  // namespace controlPanelTest
}  // namespace wren::ui
