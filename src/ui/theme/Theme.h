#pragma once
// The colour tokens as one QML singleton. Every token is a property whose value follows the effective
// appearance (the user's choice, or the desktop's colour scheme when the choice is "system"), and all
// of them change in the same notification, so one switch re-colours every bound item in one frame.
// Pages also inherit the motion and text-size settings from here (see the module's README).

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/design/Palette.h"

class QQmlEngine;
class QJSEngine;

namespace wren::ui {

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  /// "system", "dark" or "light"; any other text is taken as "system".
  Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY choiceChanged)
  /// The desktop's own scheme: true when it prefers dark (light when no desktop setting answers).
  Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY systemDarkChanged)
  /// The effective appearance every token resolves against.
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  /// Animations drop or shorten their motion when true.
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  /// Every animation holds still at a fixed phase (for snapshots).
  Q_PROPERTY(bool frozen READ frozen WRITE setFrozen NOTIFY frozenChanged)
  /// The user's text size as a factor of the type scale's sizes (1 = as designed).
  Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)

  // One property per colour token, all notified together (see Palette.h for the list).
#define WREN_THEME_PROPERTY(name, ...) Q_PROPERTY(QColor name READ name NOTIFY darkChanged)
  WREN_PALETTE_TOKENS(WREN_THEME_PROPERTY)
  WREN_PALETTE_ALIASES(WREN_THEME_PROPERTY)
#undef WREN_THEME_PROPERTY

 public:
  /// Not default-constructible, so QML takes the instance from create().
  explicit Theme(QObject* parent);

  /// The composition root's instance for `engine` (see EngineServices).
  static Theme* create(QQmlEngine* engine, QJSEngine*);

  QString choice() const { return choice_; }
  void setChoice(const QString& choice);
  bool systemDark() const { return systemDark_; }
  void setSystemDark(bool dark);
  bool dark() const;
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool on);
  bool frozen() const { return frozen_; }
  void setFrozen(bool on);
  qreal textScale() const { return textScale_; }
  void setTextScale(qreal scale);

  /// Whether a keyboard focus ring in `accent` stands apart from a control filled with `fill` (seen
  /// over `page` where it is see-through); where it does not (a solid accent button, a destructive
  /// one) the ring takes the text colour. A transparent fill always lets it.
  Q_INVOKABLE static bool ringStandsApart(const QColor& fill, const QColor& accent, const QColor& page);

  /// The colour of a token for the current appearance.
  QColor colour(PaletteToken id) const;
  /// The token of `name` for the current appearance; nothing for a name the palette does not hold.
  std::optional<QColor> find(const QString& name) const;

#define WREN_THEME_GETTER(name, ...) \
  QColor name() const { return colour(PaletteToken::name); }
  WREN_PALETTE_TOKENS(WREN_THEME_GETTER)
  WREN_PALETTE_ALIASES(WREN_THEME_GETTER)
#undef WREN_THEME_GETTER

 Q_SIGNALS:
  void choiceChanged();
  void systemDarkChanged();
  void darkChanged();
  void reduceMotionChanged();
  void frozenChanged();
  void textScaleChanged();

 private:
  void updateDark(bool before);

  QString choice_ = QStringLiteral("system");
  bool systemDark_ = false;
  bool reduceMotion_ = false;
  bool frozen_ = false;
  qreal textScale_ = 1.0;
};

}  // namespace wren::ui
