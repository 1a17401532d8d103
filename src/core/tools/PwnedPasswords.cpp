/*
 * Splits a password's SHA-1 into a five-character query and a 35-character remainder that is
 * looked up in the reply. The result of `hash` feeds `rangePath` for the request, then `count` or
 * `rangeCount` together with the body received. Both walk the body line by line; `count` stops at
 * its first match, while `rangeCount` reads to the end and also judges whether the body is a range
 * reply.
 */
#include "core/tools/PwnedPasswords.h"

#include "platform/deploy/Deployment.h"
#include "core/text/Decimal.h"
#include "core/text/Trim.h"
#include "core/text/Unicode.h"
#include "platform/bytes/Bytes.h"

namespace wren::PwnedPasswords {

std::string hash(std::string_view password) {
  auto d = digest::sha1(asBytes(password));
  return unicode::upper(hex::encode(d));
}

std::string rangePath(std::string_view h) { return "/range/" + std::string(h.substr(0, 5)); }

std::string_view rangeBaseUrl() { return Deployment::compiled().pwnedRangeBaseUrl; }

std::int64_t count(std::string_view h, std::string_view body) {
  if (h.size() != 40) return 0;
  // The colon is part of the search text, so the suffix must match in full.
  const std::string wanted = unicode::upper(h.substr(5)) + ":";
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    // After "\r\n" the next search starts at the "\n" and yields an empty line, which is skipped
    // below.
    start = end + 1;
    if (line.empty()) continue;
    std::string_view trimmed = text::trimSpacesTabs(line);
    if (!unicode::upper(trimmed).starts_with(wanted)) continue;
    auto n = text::parseDecimal(text::trimSpacesTabs(trimmed.substr(wanted.size())));
    return n.value_or(0);
  }
  return 0;
}

namespace {

bool isHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

std::optional<std::int64_t> rangeCount(std::string_view h, std::string_view body) {
  if (h.size() != 40 || !isHex(h)) return std::nullopt;
  const std::string wanted = unicode::upper(h.substr(5));
  bool rangeForm = false;
  std::int64_t found = 0;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = text::trimSpacesTabs(body.substr(start, end - start));
    start = end + 1;
    const std::size_t colon = line.find(':');
    // A line without a colon gives npos, which also differs from 35.
    if (colon != 35 || !isHex(line.substr(0, 35))) continue;
    std::string_view digits = text::trimSpacesTabs(line.substr(36));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    auto n = text::parseDecimal(digits);
    if (!n) continue;
    rangeForm = true;
    // A zero count doesn't settle the search: after a line with count 0, a later line for the same
    // suffix with 7 gives 7.
    if (found == 0 && unicode::upper(line.substr(0, 35)) == wanted) found = *n;
  }
  if (!rangeForm) return std::nullopt;
  return found;
}

}  // namespace wren::PwnedPasswords
