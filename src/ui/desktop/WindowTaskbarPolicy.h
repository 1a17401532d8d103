#pragma once
// The taskbar policy over the application's top-level windows: a regular application shows its
// windows in the taskbar; an accessory one (tray only) marks them as tool windows, which desktops
// leave out of the taskbar and the window switcher.

#include "core/prefs/DesktopPrefs.h"

namespace wren::ui {

class WindowTaskbarPolicy : public TaskbarPolicy {
 public:
  Mode current() const override { return mode_; }
  /// Applies `mode` to every top-level window that exists now. GUI thread.
  void set(Mode mode) override;
  /// Raises and activates the visible top-level windows. GUI thread.
  void activate() override;

 private:
  Mode mode_ = Mode::regular;
};

}  // namespace wren::ui
