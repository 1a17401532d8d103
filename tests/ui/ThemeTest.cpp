#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/design/Palette.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"

namespace wren::ui {
namespace themeTest {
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
      EXPECT_EQ(theme.find(name), test::token(std::string(t.name).c_str(), c.dark)) << c.choice << " " << t.name;
      // QML reads the same value through the token's property.
      EXPECT_EQ(theme.property(t.name.data()).value<QColor>(), *theme.find(name)) << t.name;
    }
  }
  EXPECT_EQ(theme.text(), QColor(0xF3, 0xF5, 0xF4));
  EXPECT_FALSE(theme.find(QStringLiteral("nope")));
}

// The theme's colour properties are exactly the palette's tokens: QML cannot bind a colour the
// palette does not hold, nor miss one it does.
TEST(Theme, ColourPropertiesAreThePalette) {
  std::set<std::string> properties, tokens;
  const QMetaObject& meta = Theme::staticMetaObject;
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
    if (meta.property(i).metaType() == QMetaType::fromType<QColor>()) properties.insert(meta.property(i).name());
  for (const auto& t : Palette::tokens()) tokens.insert(std::string(t.name));
  EXPECT_EQ(properties, tokens);
}

// A misspelt token in QML is an error the scene reports, never a silently invalid colour.
TEST(Theme, UnknownTokenInQmlIsReported) {
  QQmlEngine engine;
  test::root().install(engine);
  QStringList warnings;
  QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&](const QList<QQmlError>& list) {
    for (const auto& w : list) warnings << w.toString();
  });
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Wren.Ui\nRectangle { color: Theme.mintt }", QUrl(QStringLiteral("file:///t.qml")));
  std::unique_ptr<QObject> made(component.create());
  ASSERT_TRUE(made);
  ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
  EXPECT_TRUE(warnings.first().contains(QLatin1String("undefined"))) << warnings.first().toStdString();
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
}  // namespace themeTest
}  // namespace wren::ui

namespace wren::ui {
namespace themeTest {
namespace {

// Every text-on-fill pair the kit draws, in both appearances, with its contrast ratio (printed as a
// table). Pairs with one of our own asset colours (mint, the control fill and ink) meet 4.5:1, the
// mark body text needs; the pairs whose both colours are fixed by the design are held to it too,
// except the two the design itself leaves below it (listed, so that a third shows).
TEST(Theme, ContrastOfEveryTextOnFillPair) {
  using Rgb = std::uint32_t;
  constexpr Rgb white = 0xFFFFFF;
  auto tok = [](const char* name, bool dark) { return Palette::find(name)->resolve(dark); };
  struct Pair {
    const char* text;
    const char* fill;
    const char* where;
    bool ours;
    std::function<Rgb(bool)> fg, bg;
  };
  auto plain = [&](const char* t, const char* f, const char* where, bool ours) {
    return Pair{t, f, where, ours, [=](bool d) { return tok(t, d); }, [=](bool d) { return tok(f, d); }};
  };
  const Pair pairs[] = {
      plain("text", "base", "page text", false),
      plain("text", "surface", "panel text", false),
      plain("text", "surfaceHi", "raised tile text", false),
      plain("text", "sidebar", "sidebar text", false),
      plain("textDim", "base", "messages, section labels", false),
      plain("textDim", "surface", "secondary text in panels", false),
      plain("textDim", "surfaceHi", "row icon glyphs", false),
      plain("textFaint", "base", "footnotes", false),
      plain("textFaint", "surface", "row subtitles", false),
      plain("amber", "base", "paused state, map chip", false),
      plain("rose", "base", "errors", false),
      Pair{"white", "rose", "destructive button", false, [&](bool) { return white; }, [&](bool d) { return tok("rose", d); }},
      Pair{"amber", "amber 12 % over base", "gate badge", false, [&](bool d) { return tok("amber", d); },
           [&](bool d) { return Palette::blend(tok("amber", d), tok("base", d), 0.12); }},
      plain("mint", "base", "accent text, gate detail, lockup", true),
      plain("mint", "surface", "orb caption", true),
      Pair{"solid ink", "mint", "solid button", true, [&](bool d) { return d ? tok("controlInk", d) : white; },
           [&](bool d) { return tok("mint", d); }},
      plain("controlInk", "controlFill", "active orb, pill", true),
      plain("onAccent", "accentFill", "small solid button", true),
      Pair{"mint", "mint 12 % over base", "gate badge", true, [&](bool d) { return tok("mint", d); },
           [&](bool d) { return Palette::blend(tok("mint", d), tok("base", d), 0.12); }},
  };
  const std::set<std::pair<std::string, bool>> designBelow = {{"destructive button", true}, {"gate badge", false}};
  std::printf("%-6s %-12s %-22s %6s  %s\n", "theme", "text", "fill", "ratio", "where");
  for (bool dark : {false, true}) {
    for (const auto& p : pairs) {
      const double ratio = Palette::contrast(p.fg(dark), p.bg(dark));
      std::printf("%-6s %-12s %-22s %6.2f  %s%s\n", dark ? "dark" : "light", p.text, p.fill, ratio, p.where,
                  p.ours ? " (our colour)" : "");
      if (p.ours || !designBelow.contains({p.where, dark}))
        EXPECT_GE(ratio, 4.5) << p.text << " on " << p.fill << (dark ? " dark" : " light");
      else
        EXPECT_LT(ratio, 4.5) << p.where << ": now meets 4.5:1, drop it from the exceptions";
    }
  }
}

TEST(Theme, FocusRingStandsApartFromTheFill) {
  auto c = [](std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); };
  for (bool dark : {false, true}) {
    auto tok = [&](const char* n) { return c(Palette::find(n)->resolve(dark)); };
    const struct {
      const char* fill;
      QColor colour;
      bool accent;
    } cases[] = {
        {"none", QColor(Qt::transparent), true},     {"surface", tok("surface"), true},
        {"mint", tok("mint"), false},                {"mint, half", QColor(tok("mint").red(), tok("mint").green(), tok("mint").blue(), 230), false},
        {"rose (light)", tok("rose"), dark},         {"base", tok("base"), true},
    };
    for (const auto& k : cases)
      EXPECT_EQ(Theme::ringStandsApart(k.colour, tok("mint"), tok("base")), k.accent) << k.fill << (dark ? " dark" : " light");
  }
}

}  // namespace
}  // namespace themeTest
}  // namespace wren::ui
