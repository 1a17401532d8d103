#pragma once
// The start bundle's reply: in one answer, what the status, locations, account, fleet and edge-list
// requests would each have returned, every part with its status and body.

#include "core/records/JSONValue.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace wren {

/// One part: {"http": status (required), "body": any JSON (optional)}. Unknown keys are ignored.
struct StartPartJSON {
  std::int64_t http = 0;
  std::optional<JSONValue> body;

  bool operator==(const StartPartJSON&) const = default;
  static StartPartJSON read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// {"v": version (required integer), "status", "locations", "account", "fleet", "edges" (parts, each
/// optional)}. Unknown keys are ignored; a part without "http" fails the whole reply.
struct StartReplyJSON {
  std::int64_t v = 0;
  std::optional<StartPartJSON> status;
  std::optional<StartPartJSON> locations;
  std::optional<StartPartJSON> account;
  std::optional<StartPartJSON> fleet;
  std::optional<StartPartJSON> edges;

  bool operator==(const StartReplyJSON&) const = default;
  static StartReplyJSON read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;

  /// The part of a name of the start keys ("status", "locations", "account", "fleet", "edges");
  /// null for another name or an absent part.
  const StartPartJSON* part(std::string_view name) const;
};

}  // namespace wren
