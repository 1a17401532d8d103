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

 public:
  explicit RoundFlagItem(QQuickItem* parent = nullptr);
  QString countryCode() const { return code_; }
  void setCountryCode(const QString& code);
  bool hasFlag() const { return !image_.isNull(); }
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void countryCodeChanged();

 protected:
  void componentComplete() override;

 private:
  void load();
  QString code_;
  QImage image_;
};

}  // namespace wren::ui
