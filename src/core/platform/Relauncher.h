#pragma once
// Restarting the application, so that a setting read once at start-up (the interface language) takes
// effect. The UI layer implements it.

namespace wren {

class Relauncher {
 public:
  virtual ~Relauncher() = default;
  /// Starts a new instance of the application and then ends this one through its ordinary quit, also
  /// when the new instance could not be started. Returns at once; the quit follows on the UI thread.
  virtual void relaunch() = 0;
};

}  // namespace wren
