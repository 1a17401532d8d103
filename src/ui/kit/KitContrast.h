#pragma once
// Contrast between the kit's colours: the ratio of two colours as the contrast rules count it, and
// the ink that stands out more on a fill (a switch's knob on its track in either appearance).

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class KitContrast : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  /// What a control's parts (a track, a knob, a ring, a bar) need against what lies around them.
  static constexpr double parts = 3.0;
  /// What text needs against its background.
  static constexpr double text = 4.5;

  using QObject::QObject;

  /// The contrast ratio of two opaque colours, 1 ... 21.
  Q_INVOKABLE static double ratio(const QColor& a, const QColor& b);
  /// Of `first` and `second`, the one with more contrast on `fill` (`first` on a tie).
  Q_INVOKABLE static QColor inkOn(const QColor& fill, const QColor& first, const QColor& second);
};

}  // namespace wren::ui
