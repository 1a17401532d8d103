#pragma once
// The status reply for the direct edition's platform name: {"linux_direct": release record or absent}.

#include "core/api/ApiClient.h"
#include "core/records/DirectRelease.h"

#include <optional>

namespace wren {

struct ApiClient::DirectStatus {
  std::optional<DirectRelease> direct;

  static DirectStatus read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
