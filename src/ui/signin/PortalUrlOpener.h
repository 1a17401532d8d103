#pragma once
// Opens sign-in pages in the user's browser: through the desktop portal's OpenURI where a portal
// answers on the session bus (sandboxes, Wayland desktops), else through the desktop's opener program
// with the address as one argument of an argument vector. Only addresses the platform accepts as
// openable (https, no white space or control characters) are handed over.

#include <QDBusConnection>
#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/signin/SignInHost.h"

namespace wren {
class BlockingPool;
class XdgOpen;
}  // namespace wren

namespace wren::ui {

class PortalUrlOpener final : public UrlOpener {
 public:
  /// How long the opener program has to tell that it found no browser: one still running then (it
  /// stays with the browser it started) counts as taken.
  static constexpr std::chrono::milliseconds settle{1500};

  /// `bus`: the session bus, none to skip the portal. `fallback`: the opener program. `pool` and
  /// `main`: where `openWatched` waits for the opener program's answer and where it tells a failure;
  /// no pool: nothing is told later. `pool` must outlive the opener.
  PortalUrlOpener(std::optional<QDBusConnection> bus, std::shared_ptr<XdgOpen> fallback, BlockingPool* pool = nullptr,
                  boost::asio::any_io_executor main = {}, std::chrono::milliseconds settleFor = settle);
  ~PortalUrlOpener() override;
  /// True when the address was handed to the portal or the opener program started. A portal that
  /// answers with an error afterwards hands the address to the opener program.
  bool open(const std::string& url) override;
  /// As `open`; a failure learned afterwards (the opener program ended with an error within the
  /// settle time, or the portal refused and the opener program failed) runs `failed` on `main`.
  bool openWatched(const std::string& url, std::function<void()> failed) override;

  struct Watch;

 private:
  std::optional<QDBusConnection> bus_;
  std::shared_ptr<XdgOpen> fallback_;
  std::shared_ptr<Watch> watch_;
};

}  // namespace wren::ui
