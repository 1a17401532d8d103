/*
 * Reads and writes a release record and filters its links down to those that match the deployment.
 * Each link is compared with two fixed shapes built from deployment values, and sources collects
 * the matches in order of preference.
 */
#include "core/records/DirectRelease.h"

#include <algorithm>
#include <set>

#include "platform/deploy/Deployment.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto releaseKeys = json::table(                      //
    json::required("build", &DirectRelease::build).acceptWholeFloats(),  //
    json::required("version", &DirectRelease::version),  //
    json::required("url", &DirectRelease::url),          //
    json::required("sha256", &DirectRelease::sha256),    //
    json::required("team_id", &DirectRelease::teamId),   //
    json::optional("mirrors", &DirectRelease::mirrors));

// A slash is not among the accepted characters, so a name that passes is a single path segment. An
// empty name fails.
bool nameChars(std::string_view s, std::size_t maxLength) {
  if (s.empty() || s.size() > maxLength) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// Strips `prefix` and `suffix` (case-sensitive) and gives what lies between, or nothing.
std::optional<std::string_view> between(std::string_view s, std::string_view prefix, std::string_view suffix) {
  // The length test stops prefix and suffix from overlapping: "abc" starts with "ab" and ends with
  // "bc", but 3 is less than 4. Without it the subtraction below would wrap around.
  if (s.size() < prefix.size() + suffix.size() || !s.starts_with(prefix) || !s.ends_with(suffix)) return std::nullopt;
  return s.substr(prefix.size(), s.size() - prefix.size() - suffix.size());
}

bool codeHostingForm(std::string_view link, const Deployment& d) {
  std::string prefix = "https://" + d.codeHost + "/" + d.codeOrganisation + d.releaseCodePath;
  auto middle = between(link, prefix, d.releaseSuffix);
  if (!middle) return false;
  std::size_t slash = middle->find('/');
  if (slash == std::string_view::npos) return false;
  // The split is at the first slash, and a second one would make the rest fail nameChars, so
  // exactly two segments lie between prefix and suffix.
  return nameChars(middle->substr(0, slash), 40) && nameChars(middle->substr(slash + 1), 120);
}

bool downloadHostForm(std::string_view link, const Deployment& d) {
  std::string prefix = "https://" + d.downloadHost + d.releaseDownloadPath;
  auto file = between(link, prefix, d.releaseSuffix);
  return file && nameChars(*file, 120);
}

}  // namespace

std::vector<std::string> DirectRelease::sources() const { return sources(Deployment::compiled()); }

std::vector<std::string> DirectRelease::sources(const Deployment& links) const {
  std::vector<std::string> candidates{url};
  if (mirrors) candidates.insert(candidates.end(), mirrors->begin(), mirrors->end());
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto take = [&](auto form) {
    // The insert into seen must stay the last condition. If it ran earlier, a link rejected by the
    // first form would already be marked as seen and be lost to the second.
    for (const auto& c : candidates)
      if (form(c, links) && c.find("/../") == std::string::npos && seen.insert(c).second) out.push_back(c);
  };
  // The order of these two calls sets the preference: a code-hosting mirror comes before a main
  // url on the download host. If nothing matches, the list is empty.
  take(codeHostingForm);
  take(downloadHostForm);
  return out;
}

DirectRelease DirectRelease::read(const json::Value& v) { return releaseKeys.read(v); }
void DirectRelease::write(json::Ordered& out) const { releaseKeys.write(*this, out); }

}  // namespace wren
