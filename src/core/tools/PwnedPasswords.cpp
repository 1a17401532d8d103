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
  const std::string wanted = unicode::upper(h.substr(5)) + ":";
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::string_view trimmed = text::trimSpacesTabs(line);
    if (!unicode::upper(trimmed).starts_with(wanted)) continue;
    auto n = text::parseDecimal(text::trimSpacesTabs(trimmed.substr(wanted.size())));
    return n.value_or(0);
  }
  return 0;
}

}  // namespace wren::PwnedPasswords
