/*
 * Counts lines by a real Qt layout and binary-searches how many characters can stay around the
 * ellipsis, laying out each candidate anew.
 */
#include "ui/type/MiddleElide.h"

#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace wren::ui::MiddleElide {

namespace {

const QChar ellipsis(0x2026);

QString joined(const QString& text, qsizetype keep) {
  qsizetype head = (keep + 1) / 2;
  qsizetype tail = keep - head;
  // A cut inside a surrogate pair drops the half left over, so fewer than `keep` units may remain.
  if (head > 0 && text.at(head - 1).isHighSurrogate()) --head;
  if (tail > 0 && text.at(text.size() - tail).isLowSurrogate()) --tail;
  return text.left(head) + ellipsis + text.right(tail);
}

}  // namespace

int lineCount(const QString& text, const QFont& font, double width) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++count;
  }
  layout.endLayout();
  return count;
}

QString fitted(const QString& text, const QFont& font, double width, int lines) {
  if (!(width > 0) || lines <= 0 || lineCount(text, font, width) <= lines) return text;
  // The most characters kept that still fit: fitting only gets harder with more kept.
  qsizetype low = 0;
  qsizetype high = text.size() - 1;
  while (low < high) {
    // Rounding up makes `low = mid` advance: from low 3 and high 4, rounding down would give 3
    // forever.
    const qsizetype mid = (low + high + 1) / 2;
    if (lineCount(joined(text, mid), font, width) <= lines) low = mid;
    else high = mid - 1;
  }
  // If no kept character fits, low is still 0 and the ellipsis stands alone.
  return joined(text, low);
}

}  // namespace wren::ui::MiddleElide
