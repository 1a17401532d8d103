#pragma once
// The client's persisted edge memory (keychain item "edge_state_json"): the service's last edge
// list, the edges of the last accepted signed endpoint list, the edge that last worked on each
// network, the group key that came with the list and the time of the service's last refusal.
// Read afresh on every use and written back whole; an item that is missing or does not decode reads
// as the empty state.

#include "core/api/ApiClient.h"
#include "core/nostr/NostrMirror.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wren {

struct ApiClient::EdgeState {
  /// One edge host as the service names it.
  struct Entry {
    std::optional<std::string> id;
    std::string host;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  /// The last list the service sent; `at` 0 means never fetched.
  struct Fetched {
    std::vector<Entry> edges;
    std::vector<Entry> probe;
    std::int64_t ttl = 0;
    std::int64_t at = 0;
    friend bool operator==(const Fetched&, const Fetched&) = default;
  };

  Fetched fetched;
  /// JSON key "signed".
  std::vector<std::string> signedEdges;
  /// Network key → the edge host that last carried a request there.
  std::map<std::string, std::string> worked;
  std::optional<NostrMirror::GroupKey> note;
  std::optional<std::int64_t> refusedAt;

  friend bool operator==(const EdgeState&, const EdgeState&) = default;

  /// Keys as the field names; "fetched", "signed" and "worked" required. Throws json::Error.
  static EdgeState read(const json::Value& v);
  void write(json::Ordered& out) const;
};

}  // namespace wren
