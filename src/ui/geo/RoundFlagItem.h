#pragma once
// A country flag drawn scaled to fill and clipped to a circle, from the flag images of the QML
// engine's composition root. Draws nothing (and says so through `hasFlag`) where there is no flag.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class RoundFlagItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RoundFlag)
  Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY countryCodeChanged)
  Q_PROPERTY(bool hasFlag READ hasFlag NOTIFY countryCodeChanged)
  /// The flag art is drawn this many times the circle's size, centred, so that only its middle shows.
  Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)

 public:
  explicit RoundFlagItem(QQuickItem* parent = nullptr);
  QString countryCode() const { return code_; }
  void setCountryCode(const QString& code);
  bool hasFlag() const { return !image_.isNull(); }
  qreal zoom() const { return zoom_; }
  void setZoom(qreal zoom);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void countryCodeChanged();
  void zoomChanged();

 protected:
  void componentComplete() override;

 private:
  void load();
  QString code_;
  QImage image_;
  qreal zoom_ = 1;
};

}  // namespace wren::ui
