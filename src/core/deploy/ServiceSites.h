#pragma once
// Web sites of the service's deployment that the record tools name: the account site, the
// breached-password range service and the hosts that serve release archives. The local deployment
// points them at names under the reserved .test domain.

#include <string_view>

namespace wren::deployment {

/// Host of the account site that TV sign-in links point at.
inline constexpr std::string_view accountSiteHost = "account.wren.test";
/// Base URL of the breached-password range service (the path "/range/XXXXX" is appended).
inline constexpr std::string_view pwnedRangeBaseUrl = "https://pwned.wren.test";

}  // namespace wren::deployment
