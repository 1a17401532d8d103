#pragma once
// The column widths of the desktop pages and the rule that fits a column into the width a page is
// offered: 24 points stay free on each side until the column reaches its widest, after which it stays
// that wide and is centred.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class WidePage : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal column READ column CONSTANT)
  Q_PROPERTY(qreal wideColumn READ wideColumn CONSTANT)
  Q_PROPERTY(qreal sideInset READ sideInset CONSTANT)

 public:
  static constexpr qreal columnWidth = 760;
  static constexpr qreal wideColumnWidth = 820;
  /// Space kept free on each side of a column narrower than its widest.
  static constexpr qreal inset = 24;

  using QObject::QObject;

  qreal column() const { return columnWidth; }
  qreal wideColumn() const { return wideColumnWidth; }
  qreal sideInset() const { return inset; }

  /// min(max(offered − 48, 0), maxWidth): never negative, never wider than `maxWidth`.
  Q_INVOKABLE static qreal fit(qreal offered, qreal maxWidth = columnWidth);
};

}  // namespace wren::ui
