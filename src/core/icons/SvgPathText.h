#pragma once
// Parses SVG path data ("M10 20L30 40Z", with every command of the path grammar, arcs turned into
// cubic curves) into an SvgPath, and keeps every parsed text in a process-wide cache.

#include <cstddef>
#include <string_view>

#include "core/icons/SvgPath.h"

namespace wren {

class SvgPathText {
 public:
  struct Result {
    SvgPath path;
    bool complete = false;  ///< the parse read the whole text; false when it stopped at something unusable
  };
  /// Parses `text` without the cache. The parse never fails: it stops at the first thing it cannot use
  /// (an unknown letter, a missing or malformed number, an arc flag that is not 0 or 1, numbers after a
  /// close, an arc with a number that is not finite) and returns what it built so far. Pure; any thread.
  static Result parse(std::string_view text);

  /// The cached path of exactly this text, parsed on first request. Entries are never removed, so the
  /// reference stays valid for the life of the process. The parse of a new text runs under the cache's
  /// lock, so no text is parsed twice. Any thread.
  static const SvgPath& path(std::string_view text);
  /// How many texts the cache holds.
  static std::size_t cacheSize();
};

/// The icon shape: path data drawn in a 256-unit box, scaled by the shorter side of the rectangle over
/// 256 and placed at its top-left corner (not centred).
struct PhShape {
  std::string_view d;
  SvgPath path(double x, double y, double width, double height) const;
};

}  // namespace wren
