/*
 * Reads tunnel settings out of a string map, turning missing or malformed values into nothing
 * instead of errors. The decisions build on one another: `callCheckKey` needs `callCheckSeconds`,
 * which needs `hasFrontRoom`, which reads `s4`. A change to one test therefore moves the results
 * of those that depend on it.
 */
#include "core/tunnel/BehaviourKnobs.h"

#include <algorithm>

#include "core/text/Decimal.h"
#include "core/text/Trim.h"

namespace wren::BehaviourKnobs {
namespace {

const std::string* find(const Map& map, std::string_view key) {
  auto it = map.find(std::string(key));
  return it == map.end() ? nullptr : &it->second;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Map pick(const Map& map) {
  Map out;
  for (auto key : keys) {
    if (auto v = find(map, key); v && !v->empty()) out.emplace(std::string(key), *v);
  }
  return out;
}

std::optional<std::int64_t> s4(const Map& map) {
  const std::string* v = find(map, "s4");
  if (!v) return std::nullopt;
  std::string_view text = *v;
  std::string_view last;
  while (!text.empty()) {
    std::size_t dash = text.find('-');
    std::string_view piece = text.substr(0, dash);
    // The last non-empty piece wins: "10-20" gives 20 and "5-" gives 5. A leading minus is a
    // separator too, so "-5" reads as 5.
    if (!piece.empty()) last = piece;
    // Without this exit `dash + 1` would wrap to 0, remove nothing and loop for ever.
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  if (last.empty()) return std::nullopt;
  return text::parseDecimal(text::trimSpacesTabs(last));
}

bool hasFrontRoom(const Map& map) {
  auto s = s4(map);
  const std::string* hp = find(map, "header_protection_key");
  return s && *s >= 12 && hp && !hp->empty();
}

std::optional<std::int64_t> callCheckSeconds(const Map& map) {
  const std::string* keep = find(map, "stun_keep");
  auto seconds =
      text::parseDecimal(text::trimSpacesTabs(keep ? std::string_view(*keep) : std::string_view()));
  if (!seconds || *seconds < 1 || *seconds > 60) return std::nullopt;
  const std::string* rtp = find(map, "rtp_front");
  if (!rtp || *rtp != "true" || !hasFrontRoom(map)) return std::nullopt;
  return seconds;
}

std::optional<std::string> callCheckKey(const Map& map) {
  if (!callCheckSeconds(map)) return std::nullopt;
  const std::string* key = find(map, "stun_key");
  // An even number of digits makes whole bytes, here 8 to 64 of them.
  if (!key || key->size() < 16 || key->size() > 128 || key->size() % 2 != 0) return std::nullopt;
  if (!std::all_of(key->begin(), key->end(), isHexDigit)) return std::nullopt;
  return *key;
}

}  // namespace wren::BehaviourKnobs
