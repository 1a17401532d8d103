#include "ui/theme/Theme.h"

#include <cmath>

#include "core/design/Palette.h"
#include "ui/root/EngineServices.h"

namespace wren::ui {

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme* Theme::create(QQmlEngine* engine, QJSEngine*) { return EngineServices::singleton<Theme>(engine, "Theme"); }

void Theme::setChoice(const QString& choice) {
  QString normal = (choice == QLatin1String("dark") || choice == QLatin1String("light")) ? choice
                                                                                          : QStringLiteral("system");
  if (normal == choice_) return;
  bool before = dark();
  choice_ = normal;
  Q_EMIT choiceChanged();
  updateDark(before);
}

void Theme::setSystemDark(bool isDark) {
  if (isDark == systemDark_) return;
  bool before = dark();
  systemDark_ = isDark;
  Q_EMIT systemDarkChanged();
  updateDark(before);
}

bool Theme::dark() const {
  if (choice_ == QLatin1String("dark")) return true;
  if (choice_ == QLatin1String("light")) return false;
  return systemDark_;
}

void Theme::updateDark(bool before) {
  if (dark() != before) Q_EMIT darkChanged();
}

void Theme::setFrozen(bool on) {
  if (on == frozen_) return;
  frozen_ = on;
  Q_EMIT frozenChanged();
}

void Theme::setReduceMotion(bool on) {
  if (on == reduceMotion_) return;
  reduceMotion_ = on;
  Q_EMIT reduceMotionChanged();
}

void Theme::setTextScale(qreal scale) {
  // A scale that is not a positive finite number would collapse or blow up every text.
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  if (qFuzzyCompare(scale, textScale_)) return;
  textScale_ = scale;
  Q_EMIT textScaleChanged();
}

QColor Theme::token(const QString& name) const {
  auto t = Palette::find(name.toStdString());
  if (!t) return {};
  std::uint32_t rgb = t->resolve(dark());
  return QColor(Palette::red(rgb), Palette::green(rgb), Palette::blue(rgb));
}

}  // namespace wren::ui
