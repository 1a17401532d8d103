#pragma once
// The inbox failure a call throws, as "kind" or "kind: reason"; "no failure" when it returns.

#include <functional>
#include <string>

#include "core/nostr/NostrInbox.h"

namespace wren::test {

inline std::string inboxFailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const NostrInbox::Failure& e) {
    static const char* names[] = {"badAnswer", "unavailable", "notAllowed", "tooLarge", "noAnswer"};
    return std::string(names[static_cast<int>(e.kind())]) + (e.reason().empty() ? "" : ": " + e.reason());
  }
  return "no failure";
}

}  // namespace wren::test
