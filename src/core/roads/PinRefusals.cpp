/*
 * Keeps the latest noted refusal time per lower-cased host, with one mutex guarding both writing
 * and reading.
 */
#include "core/roads/PinRefusals.h"

#include "platform/text/Ascii.h"

namespace wren {

void PinRefusals::noteRefused(std::string_view host, std::chrono::system_clock::time_point at) {
  std::lock_guard guard(lock_);
  at_[ascii::lower(host)] = at;
}

bool PinRefusals::refusedRecently(const std::optional<std::string>& host,
                                  std::chrono::system_clock::time_point now) const {
  if (!host) return false;
  std::lock_guard guard(lock_);
  auto it = at_.find(ascii::lower(*host));
  if (it == at_.end()) return false;
  // Strictly less: a refusal 59 seconds old counts, one exactly 60 seconds old does not.
  return now - it->second < memory;
}

}  // namespace wren
