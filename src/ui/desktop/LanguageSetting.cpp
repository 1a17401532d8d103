/*
 * Converts between Qt strings and the standard strings of the text core, and holds no language
 * state of its own. The pick is read and written through `AppLanguage` with the store given at
 * construction. The translation helpers are static and go straight to `L`, so they work without a
 * store.
 */
#include "ui/desktop/LanguageSetting.h"

#include <QVariantMap>
#include <optional>
#include <string>

#include "core/text/AppLanguage.h"
#include "core/text/TextLookup.h"
#include "ui/root/EngineServices.h"

namespace wren::ui {

LanguageSetting::LanguageSetting(QObject* parent, SettingsStore* store, Relauncher* relauncher)
    : QObject(parent), store_(store), relauncher_(relauncher) {}

LanguageSetting* LanguageSetting::create(QQmlEngine* engine, QJSEngine*) {
  return EngineServices::singleton<LanguageSetting>(engine, "Language");
}

QString LanguageSetting::current() const { return QString::fromStdString(AppLanguage::current()); }

QVariantList LanguageSetting::available() const {
  QVariantList out;
  for (const auto& l : AppLanguage::available())
    out.append(QVariantMap{{QStringLiteral("code"), QString::fromStdString(l.code)},
                           {QStringLiteral("name"), QString::fromStdString(l.name)}});
  return out;
}

std::optional<std::string> LanguageSetting::chosen() const {
  if (!store_) return std::nullopt;
  return AppLanguage::chosen(*store_);
}

void LanguageSetting::choose(const QString& code) {
  if (!store_ || !relauncher_) return;
  // A named string is needed because the view passed below points into it and must stay valid
  // through the call.
  const std::string text = code.toStdString();
  // An empty code is passed as no value, while "ru" is passed as a view of its text.
  AppLanguage::choose(code.isEmpty() ? std::nullopt : std::optional<std::string_view>(text), *store_, *relauncher_);
}

}  // namespace wren::ui

namespace wren::ui {

QString LanguageSetting::l(const QString& text) { return QString::fromStdString(L(text.toStdString())); }

QString LanguageSetting::l(const QString& one, const QString& other, double count) {
  return QString::fromStdString(L(one.toStdString(), other.toStdString(), count));
}

}  // namespace wren::ui
