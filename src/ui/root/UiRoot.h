#pragma once
// The UI's composition root: builds the objects QML reaches (theme, type scale, appearance and
// language settings, flag images) and the desktop services core calls (system actions, relaunch,
// taskbar policy), and installs them on a QML engine. The executable, the gallery and the tests each
// make one.

#include <QDBusConnection>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ui/render/SceneGraphChoice.h"

class QQmlEngine;

namespace wren {
class Relauncher;
class SettingsStore;
class XdgOpen;
}  // namespace wren

namespace wren::ui {

class AppearanceSetting;
class DesktopSettings;
class FlagImages;
class LanguageSetting;
class QtSystemActions;
class Theme;
class WindowTaskbarPolicy;
class WrenFont;

class UiRoot {
 public:
  struct Options {
    /// The resources folder (fonts, flags, string tables).
    std::filesystem::path resources;
    /// The standard settings; null keeps choices in memory only.
    SettingsStore* settings = nullptr;
    /// The bus on which the desktop's appearance settings are read; nothing reads none (light).
    std::optional<QDBusConnection> desktopBus;
    /// Ends this run so that a new instance starts once it has let go of what the new one needs
    /// (the session's instance name); the language choice's restart goes through it. None: a
    /// `ProcessRelauncher`, which starts the new process first.
    std::function<void()> relaunch;
  };

  /// GUI thread, after the application object exists and before the first window. Chooses the scene
  /// graph (SceneGraphChoice) and registers the font faces.
  explicit UiRoot(Options options);
  ~UiRoot();
  UiRoot(const UiRoot&) = delete;
  UiRoot& operator=(const UiRoot&) = delete;

  /// Makes the singletons, the flag images and the module's import path available to `engine`. The
  /// root must outlive the engine.
  void install(QQmlEngine& engine);

  Theme& theme() { return *theme_; }
  WrenFont& fonts() { return *fonts_; }
  AppearanceSetting& appearance() { return *appearance_; }
  FlagImages& flags() { return *flags_; }
  WindowTaskbarPolicy& taskbar() { return *taskbar_; }
  std::shared_ptr<QtSystemActions> systemActions() { return actions_; }
  /// The desktop reader, null without a bus.
  DesktopSettings* desktop() { return desktop_.get(); }
  /// The scene graph chosen for this process's windows.
  SceneGraphChoice::Backend sceneGraph() const { return sceneGraph_; }
  /// Font files that could not be registered (empty when all were).
  const QStringList& missingFonts() const { return missingFonts_; }

 private:
  Options options_;
  SceneGraphChoice::Backend sceneGraph_ = SceneGraphChoice::Backend::QtDefault;
  QStringList missingFonts_;
  std::unique_ptr<Theme> theme_;
  std::unique_ptr<WrenFont> fonts_;
  std::unique_ptr<AppearanceSetting> appearance_;
  std::unique_ptr<LanguageSetting> language_;
  std::unique_ptr<FlagImages> flags_;
  std::unique_ptr<DesktopSettings> desktop_;
  std::unique_ptr<WindowTaskbarPolicy> taskbar_;
  std::unique_ptr<Relauncher> relauncher_;
  std::shared_ptr<XdgOpen> opener_;
  std::shared_ptr<QtSystemActions> actions_;
};

}  // namespace wren::ui
