#pragma once
// The type scale as a QML singleton: the named fonts and the face functions, on the Inter faces the
// application registers at start-up. Sizes are in logical pixels (the design's points) and follow the
// theme's text scale: every font property changes together when it does.

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace wren::ui {

class Theme;

class WrenFont : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QFont display READ display NOTIFY scaleChanged)
  Q_PROPERTY(QFont headline READ headline NOTIFY scaleChanged)
  Q_PROPERTY(QFont dialog READ dialog NOTIFY scaleChanged)
  Q_PROPERTY(QFont title READ title NOTIFY scaleChanged)
  Q_PROPERTY(QFont body READ body NOTIFY scaleChanged)
  Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY scaleChanged)
  Q_PROPERTY(QFont label READ label NOTIFY scaleChanged)
  Q_PROPERTY(QFont caption READ caption NOTIFY scaleChanged)
  Q_PROPERTY(QFont micro READ micro NOTIFY scaleChanged)
  /// The text scale the fonts are built at (the theme's, 1 without a theme).
  Q_PROPERTY(qreal scale READ scale NOTIFY scaleChanged)
  /// The text is at one of the accessibility sizes, where a segmented picker no longer fits its
  /// labels and becomes a menu (AdaptivePicker).
  Q_PROPERTY(bool accessibilitySize READ accessibilitySize NOTIFY scaleChanged)

 public:
  static constexpr const char* interFamily = "Inter";
  static constexpr const char* tightFamily = "Inter Tight";
  static constexpr const char* tabularFamily = "Inter Tabular";

  /// Follows `theme`'s text scale when one is given.
  explicit WrenFont(QObject* parent, Theme* theme = nullptr);
  static WrenFont* create(QQmlEngine* engine, QJSEngine*);

  qreal scale() const;
  /// The smallest scale of the accessibility sizes (the body text's first accessibility size over
  /// its standard one).
  static constexpr qreal accessibilityScale = 1.6;
  static bool isAccessibilityScale(qreal scale) { return scale >= accessibilityScale; }
  bool accessibilitySize() const { return isAccessibilityScale(scale()); }

  QFont display() const { return face(interFamily, QFont::DemiBold, 26); }
  QFont headline() const { return face(interFamily, QFont::DemiBold, 22); }
  QFont dialog() const { return face(interFamily, QFont::DemiBold, 17); }
  QFont title() const { return face(interFamily, QFont::DemiBold, 15); }
  QFont body() const { return face(interFamily, QFont::Normal, 13); }
  QFont bodyMedium() const { return face(interFamily, QFont::Medium, 13); }
  QFont label() const { return face(interFamily, QFont::Medium, 12); }
  QFont caption() const { return face(interFamily, QFont::Normal, 11); }
  QFont micro() const { return face(interFamily, QFont::Normal, 10); }

  /// The face functions: Inter at `size` design points, scaled. `bold` and `semibold` are one face.
  Q_INVOKABLE QFont regular(qreal size) const { return face(interFamily, QFont::Normal, size); }
  Q_INVOKABLE QFont medium(qreal size) const { return face(interFamily, QFont::Medium, size); }
  Q_INVOKABLE QFont bold(qreal size) const { return face(interFamily, QFont::DemiBold, size); }
  Q_INVOKABLE QFont semibold(qreal size) const { return face(interFamily, QFont::DemiBold, size); }
  Q_INVOKABLE QFont orbLabel(qreal size) const { return face(interFamily, QFont::DemiBold, size); }
  /// Inter Tight, for display sizes.
  Q_INVOKABLE QFont displayFace(qreal size) const { return face(tightFamily, QFont::DemiBold, size); }
  Q_INVOKABLE QFont displayMedium(qreal size) const { return face(tightFamily, QFont::Medium, size); }
  /// The same font with every digit of one width (the tabular face of the same weight and size).
  Q_INVOKABLE QFont steadyDigits(const QFont& font) const;
  /// The system's fixed-width face at `size` design points, scaled, for texts whose columns must line
  /// up (licence notices).
  Q_INVOKABLE QFont mono(qreal size) const;
  /// The same font with `spacing` points added between letters (negative tightens).
  Q_INVOKABLE static QFont tracked(const QFont& font, qreal spacing);

  /// A font of `family` at `weight` and `size` design points times the scale.
  QFont face(const char* family, QFont::Weight weight, qreal size) const;

 Q_SIGNALS:
  void scaleChanged();

 private:
  Theme* theme_ = nullptr;
};

}  // namespace wren::ui
