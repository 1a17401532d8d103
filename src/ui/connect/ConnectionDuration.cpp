#include "ui/connect/ConnectionDuration.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace wren::ui {

std::string ConnectionDuration::text(double seconds) {
  std::int64_t whole = 0;
  // A clock set back gives a negative span; NaN says nothing; both show zero.
  if (seconds > 0 && std::isfinite(seconds)) {
    whole = seconds >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(seconds);
  } else if (seconds > 0) {
    whole = INT64_MAX;
  }
  char out[48];
  std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                static_cast<long long>((whole % 3600) / 60), static_cast<long long>(whole % 60));
  return out;
}

}  // namespace wren::ui
