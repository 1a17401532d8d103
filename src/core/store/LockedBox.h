#pragma once
// A value that is only ever touched while its own lock is held.

#include <mutex>
#include <type_traits>
#include <utility>

namespace wren {

template <typename T>
class LockedBox {
 public:
  explicit LockedBox(T value = T{}) : value_(std::move(value)) {}
  LockedBox(const LockedBox&) = delete;
  LockedBox& operator=(const LockedBox&) = delete;

  /// Calls `fn` with the value while holding the lock and returns what it returns. `fn` must not
  /// use this box again (the lock is not re-entrant).
  template <typename F>
  auto read(F&& fn) const -> std::invoke_result_t<F, const T&> {
    std::lock_guard guard(mutex_);
    return std::forward<F>(fn)(value_);
  }

  /// Calls `fn` with mutable access to the value while holding the lock. Same rule as `read`.
  template <typename F>
  void write(F&& fn) {
    std::lock_guard guard(mutex_);
    std::forward<F>(fn)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace wren
