#pragma once
// The one text of connected time, shared by the dashboard, the details page, the connection panel
// and the tray panel's header.

#include <string>

namespace wren::ui {

struct ConnectionDuration {
  /// "hh:mm:ss" for `seconds` truncated toward zero; hours are not wrapped ("100:00:00"). Negative,
  /// non-finite and absurdly large inputs read as 0 or as the largest count a 64-bit number holds.
  /// Pure; any thread.
  static std::string text(double seconds);
};

}  // namespace wren::ui
