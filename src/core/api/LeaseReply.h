#pragma once
// The answer of the lease renewal: fresh wake tickets, each for the cached plan of its server.

#include "core/api/ApiClient.h"

#include <optional>
#include <string>
#include <vector>

namespace wren {

struct ApiClient::LeaseReply {
  /// One wake ticket; every member required (a ticket lacking one fails the whole reply).
  struct Ticket {
    std::string serverId;
    std::string ticket;   ///< passed on as given
    std::string wakePub;  ///< passed on as given

    friend bool operator==(const Ticket&, const Ticket&) = default;
    static Ticket read(const json::Value& v);  ///< throws json::Error
    void write(json::Ordered& out) const;
  };
  /// Absent means none.
  std::optional<std::vector<Ticket>> tickets;

  static LeaseReply read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
