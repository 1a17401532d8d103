#pragma once
// Applies the theme choice to the application: "system" follows the desktop's colour scheme, "dark"
// and "light" fix the appearance. The theme's tokens resolve against the result.

#include "core/design/Appearance.h"

namespace wren {
class SettingsStore;
}

namespace wren::ui {

class Theme;

class ThemeAppearance {
 public:
  /// Sets the appearance `theme` resolves against. GUI thread.
  static void apply(Appearance choice, Theme& theme);
  /// Applies the choice stored under "appearance" (system when none is stored or it is not one of
  /// the three texts). Called at start-up before the first window shows. GUI thread.
  static void applyStored(const SettingsStore& store, Theme& theme);
};

}  // namespace wren::ui
