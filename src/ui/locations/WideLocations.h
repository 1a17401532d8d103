#pragma once
// The one list of locations the desktop's short lists draw (the connect page's location menu and
// quick locations, the tray panel), and the one way they pick a location. While the user is signed
// in and the fleet is loaded an item is a fleet server; otherwise it is one of the service's public
// locations, shown before sign-in.

#include <optional>
#include <string>
#include <vector>

namespace wren {
class AppModel;
}

namespace wren::ui {

class ModelAdapter;

class WideLocations {
 public:
  struct Item {
    /// A server's id; for a public location, its country, "/" and its name, as the model names it.
    std::string id;
    /// Two-letter country code (taken from the flag where the record names the country in words).
    std::string country;
    std::optional<std::string> flag;
    std::string city;
    bool down = false;
    bool selected = false;
    bool mayFail = false;
    friend bool operator==(const Item&, const Item&) = default;
  };

  /// The items in the source's own order, neither sorted, filtered nor merged; empty when there is
  /// nothing to show. Reads the model and changes nothing. Main executor.
  static std::vector<Item> items(const AppModel& model);

  /// Signed in with a loaded fleet: starts the selection of the item's server as a task of the
  /// adapter and returns before it ran (the model refuses an offline server with a notice).
  /// Otherwise asks for sign-in; the item is not remembered. Main executor.
  static void choose(const Item& item, ModelAdapter& adapter);

  /// Whether the items are fleet servers (signed in with a loaded fleet).
  static bool fromFleet(const AppModel& model);
};

}  // namespace wren::ui
