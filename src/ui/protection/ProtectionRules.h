#pragma once
// The protection page's rules: the three headline protections and their count, the one fix the hero
// offers, the lines of the tiles that depend on the kill switch, the packet-size choice and its lock,
// and the version line. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wren::ui {

class ProtectionRules {
 public:
  struct Check {
    /// English.
    std::string name;
    bool on = false;
    friend bool operator==(const Check&, const Check&) = default;
  };
  enum class FixKind { autoConnect, trackers };
  struct Fix {
    FixKind kind;
    /// English.
    std::string title;
    std::string label;
    friend bool operator==(const Fix&, const Fix&) = default;
  };

  /// The packet sizes the picker offers, in its order: "Safe", "Balanced", "Fast".
  static constexpr std::int64_t packetSizes[] = {1280, 1380, 1420};
  /// Content at least this wide gets the wide hero and two columns of tiles.
  static constexpr double wideFrom = 600;

  /// Kill switch, tracker blocking (off without an account), auto-connect; always this order.
  static std::vector<Check> checks(bool killSwitch, std::optional<bool> dnsBlocking, bool autoConnect);
  static int onCount(const std::vector<Check>& checks);
  /// Auto-connect first, then tracker blocking while signed in; the kill switch is never offered.
  static std::optional<Fix> fix(bool autoConnect, std::optional<bool> dnsBlocking);
  /// Translated: "Fully protected" or "{0} of {1} protections on".
  static std::string title(int on, int total);
  /// Translated.
  static std::string line(bool allOn, const std::optional<Fix>& fix);
  static bool wide(double width) { return width >= wideFrom; }
  static bool spins(bool allOn, bool reduceMotion) { return allOn && !reduceMotion; }

  /// English lines of the tiles.
  static std::string trackersLine(bool dnsBlocking);
  static std::string lanLine(bool killSwitch, bool blockLan);
  static std::string localSitesLine(bool killSwitch);

  /// The picker's index of a size; -1 for a size it does not offer.
  static int packetIndex(std::int64_t size);
  /// English explanation under the picker.
  static std::string packetExplanation(std::int64_t size);
  /// The size may change only while the tunnel is neither on nor busy.
  static bool packetLocked(bool tunnelOn, bool tunnelBusy) { return tunnelOn || tunnelBusy; }

  /// Translated: "Wren VPN {version} · Wren Secure"; no version leaves the gap empty.
  static std::string versionLine(const std::optional<std::string>& version);
};

}  // namespace wren::ui
