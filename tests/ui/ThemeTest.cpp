#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/design/Palette.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"

namespace wren::ui {
namespace {

TEST(Theme, EveryTokenFollowsTheEffectiveAppearance) {
  Theme theme(nullptr);
  const struct {
    const char* choice;
    bool systemDark;
    bool dark;
  } cases[] = {
      {"light", true, false}, {"dark", false, true},  {"system", false, false},
      {"system", true, true}, {"Dark", true, true},  // an unknown choice is "system"
  };
  for (const auto& c : cases) {
    theme.setSystemDark(c.systemDark);
    theme.setChoice(QString::fromLatin1(c.choice));
    EXPECT_EQ(theme.dark(), c.dark) << c.choice;
    for (const auto& t : Palette::tokens()) {
      QString name = QString::fromLatin1(t.name.data(), static_cast<qsizetype>(t.name.size()));
      EXPECT_EQ(theme.token(name), test::token(std::string(t.name).c_str(), c.dark)) << c.choice << " " << t.name;
    }
  }
  EXPECT_EQ(theme.text(), QColor(0xF3, 0xF5, 0xF4));
  EXPECT_FALSE(theme.token(QStringLiteral("nope")).isValid());
}

TEST(Theme, OneNotificationPerEffectiveChange) {
  Theme theme(nullptr);
  QSignalSpy dark(&theme, &Theme::darkChanged);
  theme.setChoice(QStringLiteral("dark"));
  theme.setChoice(QStringLiteral("dark"));
  theme.setSystemDark(true);  // "dark" holds whatever the desktop says
  theme.setChoice(QStringLiteral("system"));
  theme.setSystemDark(false);
  EXPECT_EQ(dark.count(), 2);  // light -> dark, then dark -> light when the desktop turned light
}

TEST(Theme, TextScaleRejectsNonsense) {
  Theme theme(nullptr);
  const std::pair<qreal, qreal> cases[] = {{1.5, 1.5}, {0, 1}, {-2, 1}, {qQNaN(), 1}, {qInf(), 1}, {0.8, 0.8}};
  for (auto [in, out] : cases) {
    theme.setTextScale(in);
    EXPECT_EQ(theme.textScale(), out) << in;
  }
}

// A switch re-colours every token-bound item in the very next frame: nothing copies a colour.
TEST(Theme, LiveSwitchRecoloursEveryBoundItem) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 400; height: 100; color: Theme.base
        Row {
            Rectangle { width: 50; height: 50; color: Theme.surface }
            Rectangle { width: 50; height: 50; color: Theme.text }
            Rectangle { width: 50; height: 50; color: Theme.mint }
            Rectangle { width: 50; height: 50; color: Theme.rose }
            Rectangle { width: 50; height: 50; color: Theme.hairlineHi }
        }
    })"));
  const char* tokens[] = {"surface", "text", "mint", "rose", "hairlineHi"};
  for (bool dark : {false, true, false}) {
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QImage frame = scene.grab();
    EXPECT_EQ(scene.rootItem()->property("color").value<QColor>(), test::token("base", dark));
    EXPECT_TRUE(test::near(frame.pixelColor(300, 80), test::token("base", dark)));
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(test::near(frame.pixelColor(25 + 50 * i, 25), test::token(tokens[i], dark)))
          << tokens[i] << " dark=" << dark << " got " << frame.pixelColor(25 + 50 * i, 25).name().toStdString();
  }
}

}  // namespace
}  // namespace wren::ui
