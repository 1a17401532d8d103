/*
 * Turns an appearance choice, given by the caller or read from the settings store, into its raw
 * text and hands it to the theme.
 */
#include "ui/theme/ThemeAppearance.h"

#include <QString>

#include "ui/theme/Theme.h"

namespace wren::ui {

void ThemeAppearance::apply(Appearance choice, Theme& theme) {
  const auto raw = appearance::rawValue(choice);
  theme.setChoice(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
}

void ThemeAppearance::applyStored(const SettingsStore& store, Theme& theme) { apply(appearance::stored(store), theme); }

}  // namespace wren::ui
