#pragma once
// The hosts whose server trust was refused lately, so the caller of a request that failed as
// cancelled can tell a refusal apart. One memory per process, made by the composition root and
// reached through the environment.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

class PinRefusals {
 public:
  /// How long a refusal counts as recent.
  static constexpr std::chrono::seconds memory{60};

  /// Records a refusal of `host` (any case) at `at`. Thread-safe.
  void noteRefused(std::string_view host, std::chrono::system_clock::time_point at);
  /// True when `host` (any case) was refused less than `memory` before `now`; a refusal stamped
  /// after `now` counts as recent. No host gives false. Thread-safe.
  bool refusedRecently(const std::optional<std::string>& host, std::chrono::system_clock::time_point now) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::chrono::system_clock::time_point> at_;
};

}  // namespace wren
