#pragma once
// The signed-in account, as the service describes it and as it is kept in the item "account_json".

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace wren {

struct Account {
  std::string accountNumber;
  std::optional<std::string> email;  ///< never empty, never "null"
  std::int64_t deviceLimit = 1;
  bool viaGoogle = false;
  bool dnsBlocking = false;  ///< the account's tracker blocking

  friend bool operator==(const Account&, const Account&) = default;
  static Account read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
