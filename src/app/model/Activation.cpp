/*
 * Folds three facts into one flag and reports its flips, so the same answer twice gives `none`.
 */
#include "app/model/Activation.h"

namespace wren {

bool Activation::isActive(const Facts& facts) { return facts.panelOpen || (facts.focused && facts.windowSeen); }

Activation::Change Activation::update(const Facts& facts) {
  const bool now = isActive(facts);
  if (now == active_) return Change::none;
  active_ = now;
  return now ? Change::becameActive : Change::becameInactive;
}

}  // namespace wren
