// A text fitted into wrapped lines by cutting its middle: what it keeps, that it fits, and that one
// character more would not.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QString>

#include <cstdlib>

#include "ui/type/MiddleElide.h"

namespace wren::ui {
namespace middleElideTest {
namespace {

const QChar kEllipsis(0x2026);

QFont font16() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(16);
  return f;
}

TEST(MiddleElide, KeepsTheStartAndTheEndAroundAnEllipsisWithinTheLines) {
  const QFont font = font16();
  const QString longAddress = QStringLiteral("a.very.long.name.of.someone@a-long-company-domain.example.org.uk") +
                              QStringLiteral("-and-then-some-more-text-at-the-very-end.example");
  const struct {
    const char* what;
    QString text;
    double width;
    int lines;
    bool cut;
  } cases[] = {
      {"short", QStringLiteral("ada@example.org"), 300, 2, false},
      {"empty", QString(), 300, 2, false},
      {"long, two lines", longAddress, 300, 2, true},
      {"long, one line", longAddress, 300, 1, true},
      {"long, narrow", longAddress, 60, 2, true},
      {"no width", longAddress, 0, 2, false},
      {"no lines", longAddress, 300, 0, false},
      {"outside the basic plane", QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                                                    "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
       40, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString out = MiddleElide::fitted(c.text, font, c.width, c.lines);
    if (!c.cut) {
      EXPECT_EQ(out, c.text);
      continue;
    }
    ASSERT_NE(out, c.text);
    const qsizetype at = out.indexOf(kEllipsis);
    ASSERT_GE(at, 0) << out.toStdString();
    const QString head = out.left(at);
    const QString tail = out.mid(at + 1);
    EXPECT_TRUE(c.text.startsWith(head)) << out.toStdString();
    EXPECT_TRUE(c.text.endsWith(tail)) << out.toStdString();
    // About as much of each end (a pair outside the basic plane is kept or cut whole).
    EXPECT_LE(std::abs(head.size() - tail.size()), 2) << out.toStdString();
    EXPECT_LE(MiddleElide::lineCount(out, font, c.width), c.lines) << out.toStdString();
    EXPECT_TRUE(out.isValidUtf16());
    // The most that fits: one more character of the text does not.
    const QString more = c.text.left(head.size() + 1) + kEllipsis + tail;
    if (head.size() + 1 + tail.size() < c.text.size() && !c.text.at(head.size()).isHighSurrogate()) {
      EXPECT_GT(MiddleElide::lineCount(more, font, c.width), c.lines) << more.toStdString();
    }
  }
}

}  // namespace
}  // namespace middleElideTest
}  // namespace wren::ui
