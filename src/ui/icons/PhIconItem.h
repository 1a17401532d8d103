#pragma once
// Draws one icon of the icon table from its parsed path data: the line (or fill) layer in `color`, and
// under it the soft layer when a soft colour is set and the icon has one. The drawing is a square of
// the item's shorter side, centred; paths come from the process-wide parse cache, so a repaint never
// parses again. QML's PhIcon wraps it with the kit's defaults.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wren {
struct Ph;
}

namespace wren::ui {

class PhIconItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(PhIconShape)

  /// The icon's name: its table key ("CARET", "TAB_HOME") or its member name ("caret", "tabHome").
  Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  /// The soft layer's colour; no soft layer while it is invalid (the default).
  Q_PROPERTY(QColor soft READ soft WRITE setSoft NOTIFY softChanged)
  /// Draws the fill path in place of the line path.
  Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
  /// Whether `icon` names an icon of the table.
  Q_PROPERTY(bool known READ known NOTIFY iconChanged)

 public:
  explicit PhIconItem(QQuickItem* parent = nullptr);

  QString icon() const { return icon_; }
  void setIcon(const QString& icon);
  QColor color() const { return color_; }
  void setColor(const QColor& c);
  QColor soft() const { return soft_; }
  void setSoft(const QColor& c);
  bool filled() const { return filled_; }
  void setFilled(bool on);
  bool known() const { return ph_ != nullptr; }

  void paint(QPainter* painter) override;

  /// The table entry of a name as `icon` takes it; null when there is none.
  static const Ph* find(const QString& name);

 Q_SIGNALS:
  void iconChanged();
  void colorChanged();
  void softChanged();
  void filledChanged();

 private:
  QString icon_;
  const Ph* ph_ = nullptr;
  QColor color_ = Qt::black;
  QColor soft_;
  bool filled_ = false;
};

}  // namespace wren::ui
