#pragma once
// Web sites of the service's deployment that the record tools name: the account site, the
// breached-password range service and where release archives may come from. The local deployment
// points them at names under the reserved .test domain; they join the deployment unit once it exists.

#include <string_view>

namespace wren::deployment {

/// Host of the account site that TV sign-in links point at.
inline constexpr std::string_view accountSiteHost = "account.wren.test";
/// Base URL of the breached-password range service (the path "/range/XXXXX" is appended).
inline constexpr std::string_view pwnedRangeBaseUrl = "https://pwned.wren.test";

/// Where a release archive may be downloaded from, in two forms that must match a whole link:
///   https://<releaseCodeHost>/<releaseOrganisation><releaseCodePath><tag>/<file><releaseSuffix>
///   https://<releaseDownloadHost><releaseDownloadPath><file><releaseSuffix>
/// (tag 1..40 and file 1..120 characters of ASCII letters, digits, ".", "_" and "-").
struct ReleaseLinks {
  std::string_view codeHost;
  std::string_view organisation;
  std::string_view codePath;
  std::string_view downloadHost;
  std::string_view downloadPath;
  std::string_view suffix;
};
inline constexpr ReleaseLinks releaseLinks{
    "code.wren.test", "wren-vpn", "/linux/releases/download/v", "download.wren.test", "/linux/", ".tar.gz"};
/// The signer a release must name (its "team_id") for the updater to take it.
inline constexpr std::string_view releaseSigner = "WRENLOCAL1";

}  // namespace wren::deployment
