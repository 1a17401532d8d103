#pragma once
// The icon vocabulary: keyed records of SVG path data in a 256-unit box (the outline, the soft
// background of the two-tone drawing, and the solid drawing), from the Phosphor icon set.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace wren {

struct Ph {
  std::string_view name;  ///< the key, upper snake case; equality and hashing look at it alone
  std::string_view line;
  std::string_view soft;
  std::string_view fill;

  bool operator==(const Ph& other) const { return name == other.name; }

  static const Ph autoConnect;
  static const Ph killSwitch;
  static const Ph split;
  static const Ph localSites;
  static const Ph battery;
  static const Ph trackers;
  static const Ph monitor;
  static const Ph password;
  static const Ph wifi;
  static const Ph tabHome;
  static const Ph tabLocations;
  static const Ph tabSettings;
  static const Ph tabAccount;
  static const Ph grid;
  static const Ph rotate;
  static const Ph star;
  static const Ph shield;
  static const Ph ban;
  static const Ph toggle;
  static const Ph batteryRow;
  static const Ph printer;
  static const Ph devices;
  static const Ph tv;
  static const Ph moon;
  static const Ph languages;
  static const Ph help;
  static const Ph send;
  static const Ph lock;
  static const Ph file;
  static const Ph code;
  static const Ph copy;
  static const Ph mapPin;
  static const Ph phone;
  static const Ph tablet;
  static const Ph laptop;
  static const Ph download;
  static const Ph radar;
  static const Ph wifiRow;
  static const Ph user;
  static const Ph mail;
  static const Ph key;
  static const Ph checkCircle;
  static const Ph gear;
  static const Ph bell;
  static const Ph server;
  static const Ph anon;
  static const Ph leakCheck;
  static const Ph caret;
  static const Ph close;
  static const Ph check;
  static const Ph power;
  static const Ph globe;
  static const Ph search;
  static const Ph bolt;
  static const Ph list;
  static const Ph gauge;
  static const Ph hash;
  static const Ph idCard;
  static const Ph signOut;
  static const Ph trash;

  /// The 60 icons in table order.
  static std::span<const Ph* const> all();
};

}  // namespace wren

template <>
struct std::hash<wren::Ph> {
  std::size_t operator()(const wren::Ph& ph) const noexcept { return std::hash<std::string_view>{}(ph.name); }
};
