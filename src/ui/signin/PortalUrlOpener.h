#pragma once
// Opens sign-in pages in the user's browser: through the desktop portal's OpenURI where a portal
// answers on the session bus (sandboxes, Wayland desktops), else through the desktop's opener program
// with the address as one argument of an argument vector. Only addresses the platform accepts as
// openable (https, no white space or control characters) are handed over.

#include <QDBusConnection>
#include <memory>
#include <optional>
#include <string>

#include "app/signin/SignInHost.h"

namespace wren {
class XdgOpen;
}

namespace wren::ui {

class PortalUrlOpener final : public UrlOpener {
 public:
  /// `bus`: the session bus, none to skip the portal. `fallback`: the opener program.
  PortalUrlOpener(std::optional<QDBusConnection> bus, std::shared_ptr<XdgOpen> fallback);
  /// True when the address was handed to the portal or the opener program started. A portal that
  /// answers with an error afterwards hands the address to the opener program.
  bool open(const std::string& url) override;

 private:
  std::optional<QDBusConnection> bus_;
  std::shared_ptr<XdgOpen> fallback_;
};

}  // namespace wren::ui
