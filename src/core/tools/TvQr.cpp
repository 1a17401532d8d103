/*
 * Turns typed or scanned input into a linking code and formats a code for display. `code` forgives
 * case, hyphens and white space, whereas `codeFromScanned` takes a link only in one exact form.
 * Both end in `isCode`, so a code they return has eight letters of `alphabet`.
 */
#include "core/tools/TvQr.h"

#include <boost/url/parse.hpp>

#include "platform/deploy/Deployment.h"
#include "core/text/Unicode.h"

namespace wren::TvQr {

bool isCode(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (alphabet.find(c) == std::string_view::npos) return false;
  return true;
}

std::optional<std::string> code(std::string_view typed) {
  std::string upper = unicode::upper(typed);
  std::string kept;
  for (std::size_t i = 0; i < upper.size();) {
    std::size_t start = i;
    char32_t c = unicode::next(upper, i);
    // Copies the bytes of the whole code point, from `start` to where `next` moved `i`;
    // "bcdf-ghjk" ends as "BCDFGHJK".
    if (c != U'-' && !unicode::isSpace(c)) kept.append(upper, start, i - start);
  }
  if (!isCode(kept)) return std::nullopt;
  return kept;
}

std::optional<std::string> codeFromScanned(const std::optional<std::string>& scanned) {
  std::string_view t = unicode::trim(scanned ? std::string_view(*scanned) : std::string_view{});
  if (t.empty() || unicode::graphemeCount(t) > 120) return std::nullopt;
  auto parsed = boost::urls::parse_uri_reference(t);
  if (!parsed) return std::nullopt;
  const auto& url = *parsed;
  if (url.scheme() != "https") return std::nullopt;
  if (!url.has_authority() || url.encoded_host() != accountSiteHost()) return std::nullopt;
  if (url.encoded_path() != "/tv") return std::nullopt;
  if (url.has_port() || url.has_userinfo() || url.has_fragment()) return std::nullopt;
  if (!url.has_query()) return std::nullopt;
  std::string_view query = url.encoded_query();
  // The code must be the sole parameter: "code=BCDFGHJK&x=1" is refused.
  if (!query.starts_with("code=") || query.find('&') != std::string_view::npos) return std::nullopt;
  std::string_view c = query.substr(5);
  // Nothing is upper-cased or decoded here, so a link with lower-case or percent-encoded letters
  // gives nothing.
  if (!isCode(c)) return std::nullopt;
  return std::string(c);
}

std::string shown(std::string_view c) {
  // Counted in user-perceived characters, so that no character is cut in two.
  std::basic_string<std::size_t> bounds;
  unicode::graphemeBounds(c, bounds);
  // Eight characters have nine bounds, start and end included. For "BCDFGHJK" `bounds[4]` is 4,
  // which gives "BCDF-GHJK".
  if (bounds.size() != 9) return std::string(c);
  return std::string(c.substr(0, bounds[4])) + "-" + std::string(c.substr(bounds[4]));
}

std::string_view accountSiteHost() {
  // The account site is the first of the deployment's link hosts.
  const auto& fronts = Deployment::compiled().linkFronts;
  return fronts.empty() ? std::string_view{} : std::string_view(fronts.front().host);
}

}  // namespace wren::TvQr
