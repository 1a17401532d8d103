#pragma once
// The account provider's four-colour G mark: a square of the item's shorter side at its top-leading
// corner, the four pieces filled in order.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class GoogleMarkItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(GoogleMark)

 public:
  explicit GoogleMarkItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
};

}  // namespace wren::ui
