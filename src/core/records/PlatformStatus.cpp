/*
 * Maps the platform status to and from JSON through one key table where the mode alone is
 * required, and supplies a shared default status.
 */
#include "core/records/PlatformStatus.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto platformStatusKeys = json::table(                      //
    json::required("mode", &PlatformStatus::mode),        //
    json::optional("title", &PlatformStatus::title),      //
    json::optional("message", &PlatformStatus::message),  //
    json::optional("until", &PlatformStatus::until),      //
    json::optional("update_url", &PlatformStatus::updateUrl));

}  // namespace

const PlatformStatus& PlatformStatus::live() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The initialisers are positional and must follow the field order in the struct.
  static const PlatformStatus value{"live", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  return value;
}

PlatformStatus PlatformStatus::read(const json::Value& v) { return platformStatusKeys.read(v); }
void PlatformStatus::write(json::Ordered& out) const { platformStatusKeys.write(*this, out); }

}  // namespace wren
