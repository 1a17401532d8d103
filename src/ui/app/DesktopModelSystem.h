#pragma once
// What the app model asks of the desktop session, answered by the application: the theme, the set-up
// state, this computer's label, the autostart entry, a relaunch and the ordinary quit. The composition
// root fills in each answer; a missing one answers as the desktop would without that facility.

#include <functional>
#include <string>

#include "app/model/ModelSystem.h"

namespace wren::ui {

class DesktopModelSystem final : public ModelSystem {
 public:
  struct Hooks {
    std::function<void(ModelAppearance)> applyAppearance;
    /// None: the set-up counts as ready.
    std::function<bool()> setupReady;
    std::function<std::string()> deviceLabel;
    /// None: there is no entry to remove, which counts as removed.
    std::function<bool()> removeAutostartEntry;
    /// Arranges a start of the application after this process ends; none: no relaunch.
    std::function<bool()> relaunch;
    /// The application's one quit request.
    std::function<void()> quit;
  };

  explicit DesktopModelSystem(Hooks hooks) : hooks_(std::move(hooks)) {}

  void applyAppearance(ModelAppearance appearance) override {
    if (hooks_.applyAppearance) hooks_.applyAppearance(appearance);
  }
  bool setupReady() const override { return !hooks_.setupReady || hooks_.setupReady(); }
  std::string deviceLabel() const override {
    return hooks_.deviceLabel ? hooks_.deviceLabel() : std::string();
  }
  bool removeAutostartEntry() override {
    return !hooks_.removeAutostartEntry || hooks_.removeAutostartEntry();
  }
  bool relaunch() override { return hooks_.relaunch && hooks_.relaunch(); }
  void quit() override {
    if (hooks_.quit) hooks_.quit();
  }

 private:
  Hooks hooks_;
};

}  // namespace wren::ui
