/*
 * Keeps the theme choice in step between the settings store, the Theme and the text QML reads. The
 * constructor loads the choice without applying it to the theme; setChoice turns incoming text
 * into an Appearance, then stores, applies and signals it.
 */
#include "ui/theme/AppearanceSetting.h"

#include "core/design/Appearance.h"
#include "ui/root/EngineServices.h"
#include "ui/theme/ThemeAppearance.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace {

QString raw(Appearance a) {
  auto t = appearance::rawValue(a);
  return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
}

}  // namespace

AppearanceSetting::AppearanceSetting(QObject* parent, SettingsStore* store, Theme* theme)
    : QObject(parent), store_(store), theme_(theme) {
  choice_ = raw(store_ ? appearance::stored(*store_) : Appearance::system);
}

AppearanceSetting* AppearanceSetting::create(QQmlEngine* engine, QJSEngine*) {
  return EngineServices::singleton<AppearanceSetting>(engine, "Appearance");
}

void AppearanceSetting::setChoice(const QString& choice) {
  Appearance a = appearance::fromRaw(choice.toStdString()).value_or(Appearance::system);
  // Store first, then apply, as the settings model does; a write that fails still applies for this run.
  if (store_) appearance::store(*store_, a);
  if (theme_) ThemeAppearance::apply(a, *theme_);
  // Compares the normalised text: with "system" current, an unknown word is stored and applied as
  // system but signals nothing, since what QML reads stays the same.
  if (raw(a) == choice_) return;
  choice_ = raw(a);
  Q_EMIT choiceChanged();
}

QString AppearanceSetting::symbol(const QString& choice) {
  if (choice == QLatin1String("light")) return QStringLiteral("sun.max");
  if (choice == QLatin1String("dark")) return QStringLiteral("moon");
  return QStringLiteral("circle.lefthalf.filled");
}

}  // namespace wren::ui
