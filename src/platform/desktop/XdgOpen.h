#pragma once
// Hands an address to the desktop's opener program (xdg-open) as one argument of an argument vector,
// never through a shell, and does not wait for the application it starts.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace wren {

class XdgOpen {
 public:
  /// `program` is looked up on PATH when it holds no slash.
  explicit XdgOpen(std::string program = "xdg-open");
  ~XdgOpen();
  XdgOpen(const XdgOpen&) = delete;
  XdgOpen& operator=(const XdgOpen&) = delete;

  /// Starts `program address` and returns at once; false when the program could not be started.
  /// Finished children are reaped on later calls and at destruction, without blocking. Any thread.
  bool open(std::string_view address);
  /// Starts `program address` and waits up to `settle` for its answer: true when it ended with status
  /// 0 or is still running then (an opener that stays with the application it started); false when
  /// it could not be started or ended otherwise (xdg-open's "no application" and "not found").
  /// Blocking: call it off the GUI thread. Any thread.
  bool openAndWait(std::string_view address, std::chrono::milliseconds settle);
  /// Starts `program address` and returns at once, with the wait for its answer: a call that blocks up
  /// to `settle` and then tells what `openAndWait` would (run it off the GUI thread, e.g. offloaded to a
  /// blocking pool). Empty when the program could not be started. The wait may outlive this object;
  /// a wait never made leaves the child to be reaped as `open`'s are. Any thread.
  std::function<bool()> start(std::string_view address, std::chrono::milliseconds settle);

  struct Children;

 private:
  std::string program_;
  std::shared_ptr<Children> children_;
};

}  // namespace wren
