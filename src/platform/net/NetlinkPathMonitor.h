#pragma once
// Watches the kernel's links and routes over rtnetlink and reports the network path whenever it
// changes. Interface kinds come from rtnetlink and sysfs (wireless and wwan devices).

#include "platform/net/PathMonitor.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace wren::net {

class NetlinkPathMonitor final : public PathMonitor {
 public:

  /// Opens the netlink sockets in the calling thread's network namespace. Throws
  /// std::system_error when netlink is unavailable.
  NetlinkPathMonitor();
  /// Stops and joins the monitor thread.
  ~NetlinkPathMonitor();
  NetlinkPathMonitor(const NetlinkPathMonitor&) = delete;
  NetlinkPathMonitor& operator=(const NetlinkPathMonitor&) = delete;

  /// Starts the monitor's own thread: `handler` gets the first path at once, then every path that
  /// differs from the one before, always on that thread, one call at a time. Starting twice is an
  /// error (std::logic_error).
  void start(Handler handler) override;
  /// Stops delivering; no handler call starts after it returns. Idempotent.
  void cancel() override;
  /// The latest path seen by the monitor thread, or a fresh reading when it has not started.
  NetworkPath current() override;

  /// One reading of the calling thread's network namespace, without a monitor.
  static NetworkPath snapshot();

 private:
  void run();
  NetworkPath read();
  int events_ = -1;  // subscribed to link and route changes
  int queries_ = -1; // dumps
  int wake_ = -1;    // eventfd that ends the thread
  Handler handler_;
  std::mutex lock_;
  NetworkPath last_;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace wren::net
