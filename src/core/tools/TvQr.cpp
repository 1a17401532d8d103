#include "core/tools/TvQr.h"

#include <boost/url/parse.hpp>

#include "core/deploy/ServiceSites.h"
#include "core/text/Trim.h"

namespace wren::TvQr {

bool isCode(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (alphabet.find(c) == std::string_view::npos) return false;
  return true;
}

std::optional<std::string> code(std::string_view typed) {
  std::string kept;
  for (std::size_t i = 0; i < typed.size();) {
    text::CodePoint cp = text::decodeUtf8(typed, i);
    std::size_t len = cp.length == 0 ? 1 : cp.length;
    if (cp.length == 0 || (cp.value != U'-' && !text::isWhitespace(cp.value))) kept.append(typed.substr(i, len));
    i += len;
  }
  kept = text::asciiUpper(kept);
  if (!isCode(kept)) return std::nullopt;
  return kept;
}

std::optional<std::string> codeFromScanned(const std::optional<std::string>& scanned) {
  std::string_view t = text::trimWhitespace(scanned ? std::string_view(*scanned) : std::string_view{});
  std::size_t characters = 0;
  for (std::size_t i = 0; i < t.size(); ++characters) {
    text::CodePoint cp = text::decodeUtf8(t, i);
    i += cp.length == 0 ? 1 : cp.length;
  }
  if (t.empty() || characters > 120) return std::nullopt;
  auto parsed = boost::urls::parse_uri_reference(t);
  if (!parsed) return std::nullopt;
  const auto& url = *parsed;
  if (url.scheme() != "https") return std::nullopt;
  if (!url.has_authority() || url.encoded_host() != accountSiteHost()) return std::nullopt;
  if (url.encoded_path() != "/tv") return std::nullopt;
  if (url.has_port() || url.has_userinfo() || url.has_fragment()) return std::nullopt;
  if (!url.has_query()) return std::nullopt;
  std::string_view query = url.encoded_query();
  if (!query.starts_with("code=") || query.find('&') != std::string_view::npos) return std::nullopt;
  std::string_view c = query.substr(5);
  if (!isCode(c)) return std::nullopt;
  return std::string(c);
}

std::string shown(std::string_view c) {
  // Counted in characters, not bytes, so that no multi-byte character is cut in two.
  std::size_t characters = 0;
  std::size_t middle = 0;
  for (std::size_t i = 0; i < c.size(); ++characters) {
    if (characters == 4) middle = i;
    text::CodePoint cp = text::decodeUtf8(c, i);
    i += cp.length == 0 ? 1 : cp.length;
  }
  if (characters != 8) return std::string(c);
  return std::string(c.substr(0, middle)) + "-" + std::string(c.substr(middle));
}

std::string_view accountSiteHost() { return ServiceSites::accountSiteHost; }

}  // namespace wren::TvQr
