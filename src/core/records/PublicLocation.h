#pragma once
// Locations shown before sign-in, and the answer that carries them.

#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace wren {

struct PublicLocation {
  std::string name;     ///< the city
  std::string country;  ///< the country's name
  std::string flag;     ///< the country's flag emoji
  std::string status;   ///< as in "online"

  /// country + "/" + name.
  std::string id() const { return country + "/" + name; }

  friend bool operator==(const PublicLocation&, const PublicLocation&) = default;
  static PublicLocation read(const json::Value& v);  ///< strict; throws json::Error
  void write(json::Ordered& out) const;
};

struct LocationsResponse {
  std::vector<PublicLocation> locations;
  std::optional<std::vector<std::string>> apiOrder;

  static LocationsResponse read(const json::Value& v);  ///< one bad location fails the answer
  void write(json::Ordered& out) const;
};

}  // namespace wren
