/*
 * Defines the icon constants and their table from one list, included twice with a different
 * WREN_PH, so both keep the same order.
 */
#include "core/icons/Ph.h"

namespace wren {

#define WREN_PH(member, key, line, soft, fill) const Ph Ph::member{key, line, soft, fill};
#include "core/icons/PhData.inc"
#undef WREN_PH

std::span<const Ph* const> Ph::all() {
#define WREN_PH(member, key, line, soft, fill) &Ph::member,
  static const Ph* const table[] = {
#include "core/icons/PhData.inc"
  };
#undef WREN_PH
  return table;
}

}  // namespace wren
