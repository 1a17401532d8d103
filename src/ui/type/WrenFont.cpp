#include "ui/type/WrenFont.h"

#include <QString>

#include "ui/root/EngineServices.h"
#include "ui/theme/Theme.h"

namespace wren::ui {

WrenFont::WrenFont(QObject* parent, Theme* theme) : QObject(parent), theme_(theme) {
  if (theme_) connect(theme_, &Theme::textScaleChanged, this, &WrenFont::scaleChanged);
}

WrenFont* WrenFont::create(QQmlEngine* engine, QJSEngine*) {
  return EngineServices::singleton<WrenFont>(engine, "WrenFont");
}

qreal WrenFont::scale() const { return theme_ ? theme_->textScale() : 1.0; }

QFont WrenFont::face(const char* family, QFont::Weight weight, qreal size) const {
  QFont font(QString::fromLatin1(family));
  font.setWeight(weight);
  // Design points are logical pixels; a pixel size keeps them independent of the screen's DPI setting.
  font.setPixelSize(qMax(1, qRound(size * scale())));
  font.setHintingPreference(QFont::PreferNoHinting);
  // Greyscale edges: sub-pixel antialiasing leaves coloured fringes on every glyph wherever the
  // screen's sub-pixel order is not what the desktop guessed, and on any scaled or grabbed frame.
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  return font;
}

QFont WrenFont::mono(qreal size) const {
  QFont font = face("monospace", QFont::Normal, size);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

QFont WrenFont::steadyDigits(const QFont& font) const {
  QFont steady(font);
  steady.setFamilies({QString::fromLatin1(tabularFamily)});
  return steady;
}

QFont WrenFont::tracked(const QFont& font, qreal spacing) {
  QFont out(font);
  out.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return out;
}

}  // namespace wren::ui
