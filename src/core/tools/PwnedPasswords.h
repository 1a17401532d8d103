#pragma once
// Breached-password check by k-anonymity: only the first five hex digits of the password's SHA-1
// leave the device; the range reply is searched locally.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wren::PwnedPasswords {

/// Upper-case hexadecimal SHA-1 of the password's UTF-8 bytes (40 characters).
std::string hash(std::string_view password);
/// The path of the range query for a hash: "/range/" and its first five characters. Send it to
/// `rangeBaseUrl()` with the header "Add-Padding: true", a 10-second time-out and no caching.
std::string rangePath(std::string_view hash);
/// The range service's base URL (a value of the deployment).
std::string_view rangeBaseUrl();
/// The breach count of the hash in a range reply ("SUFFIX:COUNT" lines); 0 when absent or unreadable.
std::int64_t count(std::string_view hash, std::string_view rangeBody);
/// Like `count`, but nothing unless the reply is a range reply: at least one line of the form
/// "SUFFIX:COUNT" (35 hexadecimal digits, a colon, a decimal count; blanks around allowed). An empty,
/// cut-off or unrelated body is no answer, never a count of 0. Only a well-formed line counts for the
/// hash; nothing for a hash that is not 40 hexadecimal digits.
std::optional<std::int64_t> rangeCount(std::string_view hash, std::string_view rangeBody);

}  // namespace wren::PwnedPasswords
