#pragma once
// The reply of the account request and of the tracker-blocking change: {"account": Account}. The
// start bundle's "account" part carries the same envelope.

#include "core/api/ApiClient.h"
#include "core/records/Account.h"

namespace wren {

struct ApiClient::AccountEnvelope {
  Account account;

  bool operator==(const AccountEnvelope&) const = default;
  static AccountEnvelope read(const json::Value& v);  ///< "account" required; throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
