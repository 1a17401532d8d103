#pragma once
// A row layout that wraps: its children, each at its implicit (ideal) size, left to right, a new row
// whenever the next child would pass the right edge (never before a row's first child, so a child
// wider than the layout keeps a row of its own). `spacing` lies between the children of a row and
// between rows. The layout's implicit height is what its rows take at its width.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace wren::ui {

class FlowLayout : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

 public:
  struct Placement {
    /// Each child's top-left corner, in order.
    std::vector<QPointF> positions;
    /// (available width, the height of all rows).
    QSizeF size;
  };
  /// The walk, for children of `sizes` in `availableWidth` (a width that is not positive or not a
  /// number counts as 0). Pure.
  static Placement place(const std::vector<QSizeF>& sizes, qreal availableWidth, qreal spacing);

  explicit FlowLayout(QQuickItem* parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal s);

 Q_SIGNALS:
  void spacingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void updatePolish() override;

 private:
  void watch(QQuickItem* child);
  qreal spacing_ = 8;
};

}  // namespace wren::ui
