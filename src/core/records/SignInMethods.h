#pragma once
// Which sign-in methods the service offers.

#include "platform/json/Json.h"

namespace wren {

struct SignInMethods {
  bool google = false;
  bool email = false;
  bool apple = false;
  bool connectKeys = false;  ///< leases offered; a value of another type reads as false

  friend bool operator==(const SignInMethods&, const SignInMethods&) = default;
  static SignInMethods read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
