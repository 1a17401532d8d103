#pragma once
// The brand mark, filled in one colour, fitted centred and undistorted into the item.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class BrandMarkItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(BrandMark)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit BrandMarkItem(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& c);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void colorChanged();

 private:
  QColor color_ = Qt::black;
};

}  // namespace wren::ui
