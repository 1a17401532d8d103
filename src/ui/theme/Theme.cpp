/*
 * Holds the appearance, motion and text-size state that QML binds to, and resolves palette tokens
 * to colours. The user's choice and the desktop's scheme feed one effective value, dark(), worked
 * out on demand; both setters compare it before and after their change, so token bindings are
 * notified only when it flips.
 */
#include "ui/theme/Theme.h"

#include <cmath>

#include "ui/root/EngineServices.h"

namespace wren::ui {

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme* Theme::create(QQmlEngine* engine, QJSEngine*) { return EngineServices::singleton<Theme>(engine, "Theme"); }

void Theme::setChoice(const QString& choice) {
  QString normal = (choice == QLatin1String("dark") || choice == QLatin1String("light")) ? choice
                                                                                          : QStringLiteral("system");
  if (normal == choice_) return;
  // Must be read before choice_ changes. Going from "system" on a dark desktop to "dark" emits
  // choiceChanged but not darkChanged.
  bool before = dark();
  choice_ = normal;
  Q_EMIT choiceChanged();
  updateDark(before);
}

void Theme::setSystemDark(bool isDark) {
  if (isDark == systemDark_) return;
  bool before = dark();
  // Recorded even under an explicit "light" or "dark", so a later return to "system" follows the
  // desktop's latest value.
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
  // qFuzzyCompare is relative and unreliable around zero; the check above guarantees both sides
  // are positive.
  if (qFuzzyCompare(scale, textScale_)) return;
  textScale_ = scale;
  Q_EMIT textScaleChanged();
}

bool Theme::ringStandsApart(const QColor& fill, const QColor& accent, const QColor& page) {
  if (!fill.isValid() || fill.alpha() == 0) return true;
  auto rgb = [](const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); };
  // A see-through fill is judged by the colour it makes over the page, not by its own. An opaque
  // fill in the accent colour itself has contrast 1, so the answer is false.
  const std::uint32_t seen = Palette::blend(rgb(fill), rgb(page), fill.alphaF());
  // Below this lightness contrast a 2-point ring one point off the fill reads as part of it.
  return Palette::contrast(rgb(accent), seen) >= 1.5;
}

QColor Theme::colour(PaletteToken id) const {
  std::uint32_t rgb = Palette::get(id).resolve(dark());
  return QColor(Palette::red(rgb), Palette::green(rgb), Palette::blue(rgb));
}

std::optional<QColor> Theme::find(const QString& name) const {
  auto t = Palette::find(name.toStdString());
  if (!t) return std::nullopt;
  std::uint32_t rgb = t->resolve(dark());
  return QColor(Palette::red(rgb), Palette::green(rgb), Palette::blue(rgb));
}

}  // namespace wren::ui
