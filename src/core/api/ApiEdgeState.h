#pragma once
// The client's edge memory and the edge-list reply: what the service hands out, the edges of the
// last signed endpoint list, the host that worked on each network, the group key that came with the
// list, and the service's last refusal. Stored whole as JSON in the keychain item "edge_state_json";
// the keys are the field names.

#include "core/api/ApiClient.h"
#include "core/nostr/NostrMirror.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wren {

/// One edge host as the service names it: {"id" (optional, written only when present), "host"}.
struct ApiClient::EdgeEntry {
  std::optional<std::string> id;
  std::string host;

  friend bool operator==(const EdgeEntry&, const EdgeEntry&) = default;
  static EdgeEntry read(const json::Value& v);  ///< throws json::Error; "host" is required
  void write(json::Ordered& out) const;
};

struct ApiClient::EdgeState {
  /// The last list the service sent; every key required when read.
  struct Fetched {
    std::vector<EdgeEntry> edges;
    std::vector<EdgeEntry> probe;  ///< at most 2 stored
    std::int64_t ttl = 0;          ///< seconds, as sent (clamped when judged)
    std::int64_t at = 0;           ///< Unix seconds of storing; 0 = never fetched

    friend bool operator==(const Fetched&, const Fetched&) = default;
    static Fetched read(const json::Value& v);
    void write(json::Ordered& out) const;
  };

  Fetched fetched;
  /// The edge hosts of the last verified signed endpoint list (JSON key "signed").
  std::vector<std::string> signedHosts;
  /// Network key → the edge host that last carried a request there.
  std::map<std::string, std::string> worked;
  std::optional<NostrMirror::GroupKey> note;
  std::optional<std::int64_t> refusedAt;  ///< Unix seconds

  friend bool operator==(const EdgeState&, const EdgeState&) = default;
  /// "fetched", "signed" and "worked" required; "note" and "refusedAt" optional. Throws json::Error.
  static EdgeState read(const json::Value& v);
  void write(json::Ordered& out) const;
  /// The state a keychain item holds: the empty state when it is missing or does not decode.
  static EdgeState fromItem(const std::optional<Bytes>& item);
  /// The item's bytes (compact JSON).
  Bytes item() const;
};

/// The reply of GET /v1/edges and the start bundle's "edges" part; every key optional, but an entry
/// without "host" makes the whole reply unreadable.
struct ApiClient::EdgesAnswer {
  std::optional<std::vector<EdgeEntry>> edges;
  std::optional<std::vector<EdgeEntry>> probe;
  std::optional<std::int64_t> ttl;
  std::optional<NostrMirror::GroupKey> note;

  friend bool operator==(const EdgesAnswer&, const EdgesAnswer&) = default;
  static EdgesAnswer read(const json::Value& v);
  void write(json::Ordered& out) const;
};

/// The body of POST /v1/edges/report, written with sorted keys: {"net", "reports": [{"id", "kind",
/// "ok"}]}.
std::string edgeReportBody(const std::string& net, const std::vector<ApiClient::EdgeReport>& reports);

}  // namespace wren
