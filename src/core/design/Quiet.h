#pragma once
// The quiet look: a process-wide switch some phone-layout screens consult, set by a launch argument or
// the app-info file, fixed for the life of the process after its first read.

#include <optional>
#include <span>
#include <string>

namespace wren {

class Quiet {
 public:
  /// The rule: on when any argument is exactly "--quiet", or when the app-info value of "WrenQuietUI" is
  /// the text "YES" (case-sensitive). `infoText` is that value when it is a text; pass nothing when the
  /// key is missing or holds another type (a Boolean true does not count).
  static bool decide(std::span<const std::string> arguments, const std::optional<std::string>& infoText);

  /// Hands the process's launch arguments and app-info value to the switch. Takes effect only before
  /// the first read of `on()`; later calls change nothing.
  static void configure(std::span<const std::string> arguments, std::optional<std::string> infoText);

  /// Whether the process runs with the quiet look. Computed once, on first read (from what `configure`
  /// gave, else from the process's own command line with no app-info value); any thread.
  static bool on();

  /// The asset colour name a token takes: `name` itself, or "quiet" + `name` with its first character
  /// upper-cased ("textDim" becomes "quietTextDim") when `quiet` holds.
  static std::string colourName(const std::string& name, bool quiet);
};

/// The new look, which this system never shows.
struct NewLook {
  static constexpr bool on = false;
};

}  // namespace wren
