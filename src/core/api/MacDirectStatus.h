#pragma once
// The status reply for the direct edition's platform name: {"linux_direct": release record or absent}.

#include "core/api/ApiClient.h"
#include "core/records/MacDirectRelease.h"

#include <optional>

namespace wren {

struct ApiClient::MacDirectStatus {
  std::optional<MacDirectRelease> macDirect;

  static MacDirectStatus read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
