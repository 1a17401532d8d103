/*
 * Supports sending API requests through relay hosts: it builds the request text, judges the
 * server's certificate chain, and prepares the list of addresses to try. Candidates are built from
 * fleet servers and seed hosts, then order drops those being skipped and moves the last good one
 * forward. Candidate::key is the shared identity that links the list, the skip map and the
 * remembered success.
 */
#include "core/roads/ApiRelay.h"

#include "core/records/FleetServer.h"
#include "platform/deploy/Deployment.h"
#include "platform/tls/ServerTrust.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace wren::ApiRelay {
std::string_view host() { return Deployment::compiled().apiHost; }

Bytes request(std::string_view method, std::string_view path, const Headers& headers,
              const std::optional<Bytes>& body) {
  // The request names the API host, not the relay that the connection goes to.
  return HttpText::request(host(), method, path, headers, body);
}

// ---- errors ------------------------------------------------------------------------------------

TransportError::TransportError(Kind kind, std::string text, std::error_code code)
    : kind_(kind), text_(std::move(text)), code_(code) {
  // The message is composed once, here; the detail text appears in it for connect failures alone.
  switch (kind_) {
    case Kind::connect: what_ = "relay: cannot connect: " + text_; break;
    case Kind::timedOut: what_ = "relay: timed out"; break;
    case Kind::untrusted: what_ = "relay: untrusted server"; break;
    case Kind::closed: what_ = "relay: closed"; break;
    case Kind::malformed: what_ = "relay: malformed reply"; break;
    case Kind::tooLarge: what_ = "relay: reply too large"; break;
  }
}

// ---- trust -------------------------------------------------------------------------------------

bool trusted(const tls::ServerTrust& trust, std::string_view hostName, const PinSet& pinSet,
             std::chrono::system_clock::time_point now) {
  // Chain evaluation comes first and pins can only narrow its result: a failed chain is refused
  // whatever the pins say. Where no pin applies to the host at this time, the chain alone decides.
  auto chain = trust.evaluate(hostName);
  if (!chain) return false;
  if (!pinSet.applies(hostName, now)) return true;
  return pinSet.matches(*chain);
}

// ---- candidates --------------------------------------------------------------------------------

std::string Candidate::key() const {
  // Sixteen characters hold any 32-bit int with its sign, so the conversion result needs no check.
  char digits[16];
  auto r = std::to_chars(digits, digits + sizeof digits, port);
  return host + ":" + std::string(digits, r.ptr);
}

std::vector<std::string> bareHosts(const std::vector<std::string>& hosts) {
  std::vector<std::string> out;
  for (std::string h : hosts) {
    // The candidate key and the lookup take an IPv6 address without brackets.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    // "[2001:db8::1]" becomes "2001:db8::1"; names and unbracketed addresses go through unchanged.
    out.push_back(std::move(h));
  }
  return out;
}

const std::vector<std::string>& seeds() {
  // Brackets are stripped once, on the first call, and later calls share the same list.
  static const std::vector<std::string> list = bareHosts(Deployment::compiled().relaySeeds);
  return list;
}

const std::vector<std::string>& entryCountries() {
  static const std::vector<std::string> list{"Lithuania", "Germany", "Sweden"};
  return list;
}

std::vector<Candidate> candidates(const std::vector<FleetServer>& fleet, const std::vector<std::string>& seedHosts,
                                  const std::vector<int>& relayPorts, bool vpnServers) {
  std::vector<std::string> hosts;
  if (vpnServers) {
    // Matches the country name exactly, so a server with an empty or differently spelled country
    // is left out.
    auto entry = [](const FleetServer& s) {
      const auto& c = entryCountries();
      return std::find(c.begin(), c.end(), s.country) != c.end();
    };
    // Two passes put servers with reach "ok" ahead of the others while keeping fleet order within
    // each group.
    for (const auto& s : fleet)
      if (entry(s) && s.reach == "ok") hosts.push_back(s.host);
    for (const auto& s : fleet)
      if (entry(s) && s.reach != "ok") hosts.push_back(s.host);
  }
  // Seeds follow the fleet servers, so they are the first to fall to the host limit below.
  hosts.insert(hosts.end(), seedHosts.begin(), seedHosts.end());
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (auto& h : hosts) {
    // Skips empty hosts and repeats; the first occurrence keeps its place, and neither kind uses
    // up the limit.
    if (h.empty() || !seen.insert(h).second) continue;
    kept.push_back(h);
    // The limit counts hosts, not candidates: with two ports the result can hold twice maxHosts
    // entries.
    if (kept.size() == maxHosts) break;
  }
  std::vector<Candidate> out;
  // Ports vary fastest: hosts a, b with ports 443, 8443 give a:443, a:8443, b:443, b:8443.
  for (const auto& h : kept)
    for (int p : relayPorts) out.push_back({h, p});
  return out;
}

std::vector<Candidate> order(const std::vector<Candidate>& list, const std::optional<std::string>& worked,
                             const std::map<std::string, std::chrono::system_clock::time_point>& skippedUntil,
                             std::chrono::system_clock::time_point now) {
  std::vector<Candidate> kept;
  for (const auto& c : list) {
    auto it = skippedUntil.find(c.key());
    // A skip ends at its exact time: an entry equal to now no longer blocks the candidate.
    if (it != skippedUntil.end() && it->second > now) continue;
    kept.push_back(c);
  }
  if (worked) {
    // Runs after the skip filter, so a remembered candidate that is being skipped is not brought
    // back. The stable partition keeps the others in order: a, b, c with c remembered becomes c,
    // a, b.
    std::stable_partition(kept.begin(), kept.end(), [&](const Candidate& c) { return c.key() == *worked; });
  }
  return kept;
}

}  // namespace wren::ApiRelay
