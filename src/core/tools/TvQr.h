#pragma once
// The 8-letter codes that link a television to an account: typed by hand or scanned from a QR link
// to the account site ("https://<site>/tv?code=XXXXXXXX").

#include <optional>
#include <string>
#include <string_view>

namespace wren::TvQr {

/// The 20 letters of a code: upper-case consonants without Y.
inline constexpr std::string_view alphabet = "BCDFGHJKLMNPQRSTVWXZ";

/// Exactly 8 characters, each in `alphabet` (case-sensitive).
bool isCode(std::string_view text);
/// The code in typed text: upper-cased, hyphens and white space dropped.
std::optional<std::string> code(std::string_view typed);
/// The code in a scanned link to the account site (`accountSiteHost()`); nothing for any other link.
std::optional<std::string> codeFromScanned(const std::optional<std::string>& scanned);
/// "ABCD-EFGH" for an 8-character text; any other text unchanged.
std::string shown(std::string_view code);
/// The account site's host (a value of the deployment).
std::string_view accountSiteHost();

}  // namespace wren::TvQr
