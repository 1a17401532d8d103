#pragma once
// When the app counts as active, and so runs its 20-second sync loop and the tunnel ping: while a
// window of the app has the focus and the main window can be seen (shown, not minimised, not
// unmapped), or while the tray panel is open. The focus going to another application, the main
// window hidden, minimised or unmapped (moved to another virtual desktop), and the panel closing
// each end it. The composition root feeds the facts in as they change and hands each change on to
// the model (`becameActive` / `becameInactive`).

namespace wren {

class Activation {
 public:
  struct Facts {
    bool focused = false;     ///< a window of the app has the keyboard focus
    bool windowSeen = false;  ///< the main window is shown, not minimised, mapped and exposed
    bool panelOpen = false;   ///< the tray panel is open
  };
  enum class Change { none, becameActive, becameInactive };

  /// The rule.
  static bool isActive(const Facts& facts);
  /// Takes the facts of now; says whether that made the app active or inactive.
  Change update(const Facts& facts);
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace wren
