#pragma once
// Where an address handed to the app goes (on the command line, or from a later start over the
// session bus): a `ruvoroz:` address, in any letter case, brings the main window forward; every
// other address, with another scheme or none, is offered to the third-party sign-in, which takes only
// the redirect it waits for. One it does not take is logged and dropped.

#include <QString>
#include <functional>
#include <string_view>

namespace wren::ui {

class AddressRouter {
 public:
  enum class Route { mainWindow, thirdParty, ignored };

  struct Hooks {
    /// Shows and raises the main window.
    std::function<void()> openMain;
    /// Offers the address to the third-party sign-in; true when it took it.
    std::function<bool(std::string_view address)> thirdParty;
  };

  explicit AddressRouter(Hooks hooks) : hooks_(std::move(hooks)) {}

  /// Sends a non-empty `address` on its way and says where it went. GUI thread.
  Route route(const QString& address) const;

 private:
  Hooks hooks_;
};

}  // namespace wren::ui
