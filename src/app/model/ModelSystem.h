#pragma once
// The few things the app model asks of the desktop session and the application shell. The UI layer
// implements it; tests record the calls.

#include <string>

namespace wren {

enum class ModelAppearance { system, dark, light };

class ModelSystem {
 public:
  virtual ~ModelSystem() = default;
  /// Applies the theme to the application at once. Main executor.
  virtual void applyAppearance(ModelAppearance appearance) = 0;
  /// True when the VPN service is installed and allowed to run (the set-up is ready).
  virtual bool setupReady() const = 0;
  /// The label the service shows for this computer.
  virtual std::string deviceLabel() const = 0;
  /// Removes the open-at-login entry; false when it could not be removed.
  virtual bool removeAutostartEntry() = 0;
  /// Starts a new instance of the application once this one has exited. False when it could not.
  virtual bool relaunch() = 0;
  /// Asks the application to quit through its ordinary quit. Returns at once.
  virtual void quit() = 0;
};

}  // namespace wren
