/*
 * Checks the Deployment compiled into the build and the ResolveTable that maps a host and port to
 * an address. The first test holds the compiled values to fixed counts, lengths and relations
 * between fields, so changing a list there means changing the numbers here. The second applies
 * only to the unit named local: it gathers host names from the unit's fields and requires each to
 * resolve to loopback. The last two build small tables of their own to cover parsing and lookup.
 */
#include "platform/deploy/Deployment.h"

#include "platform/bytes/Bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <set>

namespace wren {
namespace deploymentTest {
namespace {

// The size test has to come first: with a longer suffix the subtraction would wrap round and
// substr would throw.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string hostOf(std::string_view url) {
  if (url.starts_with("nostr:")) return std::string(url.substr(6));
  if (url.starts_with("doh:")) url.remove_prefix(4);
  if (!url.starts_with("https://")) return {};
  url.remove_prefix(8);
  // Without a slash find() returns npos, and substr then keeps the whole rest.
  return std::string(url.substr(0, url.find('/')));
}

bool isLoopback(const std::string& address) {
  in_addr a{};
  if (::inet_pton(AF_INET, address.c_str(), &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
  return address == "::1";
}

TEST(Deployment, CompiledUnitHasTheFormsTheSystemReliesOn) {
  const Deployment& d = Deployment::compiled();
  EXPECT_FALSE(d.name.empty());
  EXPECT_FALSE(d.identifierPrefix.empty());
  EXPECT_EQ(d.appGroup(), "group." + d.identifierPrefix);
  EXPECT_EQ(d.tunnelIdentifier(), d.identifierPrefix + ".tunnel");

  // The API host lives under the service domain, and the base URL names it.
  EXPECT_TRUE(endsWith(d.apiHost, "." + d.serviceDomain));
  EXPECT_EQ(d.apiBaseUrl, "https://" + d.apiHost);

  ASSERT_EQ(d.apiPins.size(), 5u);
  // A set drops repeats, so a size of 5 means that no two pins are equal.
  EXPECT_EQ(std::set<std::string>(d.apiPins.begin(), d.apiPins.end()).size(), 5u);
  for (const auto& pin : d.apiPins) {
    // 32 bytes take 44 characters in padded base64: ten groups of three bytes make 40, and the
    // last two bytes make 4 more.
    EXPECT_EQ(pin.size(), 44u) << pin;
    auto raw = base64::decode(pin);
    ASSERT_TRUE(raw) << pin;
    EXPECT_EQ(raw->size(), 32u);
  }

  ASSERT_EQ(d.edgeSuffixes.size(), 4u);
  ASSERT_EQ(d.edgeHosts.size(), 1u);
  bool underSuffix = false;
  // The host must be longer than the suffix, so a host equal to a suffix does not count as lying
  // under it.
  for (const auto& s : d.edgeSuffixes) underSuffix |= endsWith(d.edgeHosts[0], s) && d.edgeHosts[0].size() > s.size();
  EXPECT_TRUE(underSuffix);

  // Fifteen sources: five list files, the DNS-over-HTTPS query, the configuration host, eight boards.
  ASSERT_EQ(d.endpointMirrors.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    const std::string& m = d.endpointMirrors[i];
    // The order of the list matters as well as its length: entries 0 to 4 and 6 are https
    // addresses, 5 is the query, and 7 to 14 are boards.
    if (i == 5) {
      EXPECT_TRUE(m.starts_with("doh:https://")) << m;
      EXPECT_NE(m.find("name=_ep." + d.serviceDomain + "&type=TXT"), std::string::npos) << m;
    } else if (i < 7) {
      EXPECT_TRUE(m.starts_with("https://")) << m;
    } else {
      EXPECT_TRUE(m.starts_with("nostr:")) << m;
      EXPECT_FALSE(endsWith(m, d.serviceDomain)) << "boards must not be service hosts: " << m;
    }
  }
  EXPECT_EQ(d.endpointMirrors[6], "https://config." + d.serviceDomain + "/v1/endpoints.json");
  ASSERT_EQ(d.endpointSignerKeys.size(), 2u);
  for (const char* kid : {"k1", "k2"}) {
    // count() guards at(), which throws for an absent key. An absent one becomes nullopt and fails
    // the assertion below under its own name.
    const auto raw = d.endpointSignerKeys.count(kid) ? base64::decode(d.endpointSignerKeys.at(kid)) : std::nullopt;
    ASSERT_TRUE(raw) << kid;
    EXPECT_EQ(raw->size(), 32u) << kid;
  }
  EXPECT_NE(d.endpointSignerKeys.at("k1"), d.endpointSignerKeys.at("k2"));

  EXPECT_EQ(d.inboxRelays.size(), 11u);
  EXPECT_EQ(d.inboxSeedLabel.size(), 19u);
  EXPECT_EQ(d.inboxTagLabel.size(), 6u);
  EXPECT_EQ(d.inboxRequestAad.size(), 16u);
  EXPECT_EQ(d.inboxAnswerAad.size(), 16u);
  // Both have the same length, so only this comparison notices when one is copied over the other.
  EXPECT_NE(d.inboxRequestAad, d.inboxAnswerAad);
  EXPECT_EQ(d.wakeLabel.size(), 12u);
  EXPECT_EQ(d.wakeDayLabel.size(), 14u);
  EXPECT_EQ(d.pqPskLabel.size(), 16u);

  ASSERT_EQ(d.linkFronts.size(), 3u);
  EXPECT_EQ(d.linkFronts[1].front, d.linkFronts[2].front);
  EXPECT_NE(d.linkFronts[0].front, d.linkFronts[1].front);
}

TEST(Deployment, LocalHostsStayOnThisMachine) {
  const Deployment& d = Deployment::compiled();
  // The skip returns from the test, so nothing below runs for a unit with another name.
  if (d.name != "local") GTEST_SKIP() << "only the local unit promises loopback";
  std::vector<std::string> hosts{d.apiHost, d.downloadHost};
  for (const auto& m : d.endpointMirrors) hosts.push_back(hostOf(m));
  for (const auto& h : d.edgeHosts) hosts.push_back(h);
  for (const auto& h : d.inboxRelays) hosts.push_back(h);
  for (const auto& f : d.linkFronts) {
    hosts.push_back(f.host);
    hosts.push_back(f.front);
  }
  for (const auto& h : hosts) {
    SCOPED_TRACE(h);
    EXPECT_TRUE(endsWith(h, ".test")) << "reserved names only";
    auto address = d.resolve.lookup(h, 443);
    ASSERT_TRUE(address);
    EXPECT_TRUE(isLoopback(*address)) << *address;
  }
  // The loop above looks up the gathered names at port 443 only; this one also covers entries for
  // other names and ports.
  for (const auto& e : d.resolve.entries()) EXPECT_TRUE(isLoopback(e.address)) << e.host;
}

TEST(ResolveTable, ParsesCurlFormAndRefusesOthers) {
  // The address may itself contain colons: in "v6.wren.test:443:::1" everything after the second
  // colon is "::1", and brackets round it are optional. A port is "*" or a number from 1 to 65535,
  // and the address must be numeric, so "localhost" is refused.
  const std::pair<const char*, bool> cases[] = {
      {"api.wren.test:443:127.0.0.5", true},
      {"api.wren.test:*:127.0.0.5", true},
      {"v6.wren.test:443:[::1]", true},
      {"v6.wren.test:443:::1", true},
      {"api.wren.test:443", false},
      {":443:127.0.0.1", false},
      {"api.wren.test:0:127.0.0.1", false},
      {"api.wren.test:65536:127.0.0.1", false},
      {"api.wren.test:44x:127.0.0.1", false},
      {"api.wren.test:443:localhost", false},
      {"api.wren.test:443:127.0.0.256", false},
      {"api.wren.test:443:", false},
  };
  for (const auto& [spec, ok] : cases) {
    ResolveTable t;
    EXPECT_EQ(t.add(spec), ok) << spec;
    // A refused text must leave the table empty, with no half-read entry in it.
    EXPECT_EQ(t.entries().size(), ok ? 1u : 0u) << spec;
  }
  // A constructor cannot return false as add() does, so it throws.
  EXPECT_THROW(ResolveTable({"bad"}), std::invalid_argument);
}

TEST(ResolveTable, LookupPrefersThePortAndIgnoresCaseAndTrailingDot) {
  ResolveTable t{"api.wren.test:*:127.0.0.2", "API.wren.test:2095:127.0.0.3", "v6.wren.test:443:[::1]"};
  EXPECT_EQ(t.lookup("api.wren.test", 443), "127.0.0.2");
  EXPECT_EQ(t.lookup("Api.Wren.Test.", 2095), "127.0.0.3");
  EXPECT_EQ(t.lookup("v6.wren.test", 443), "::1");
  EXPECT_EQ(t.lookup("v6.wren.test", 80), std::nullopt);
  // Names match as a whole: neither a parent domain nor a name that merely ends in an entry's host
  // is found.
  EXPECT_EQ(t.lookup("wren.test", 443), std::nullopt);
  EXPECT_EQ(t.lookup("xapi.wren.test", 443), std::nullopt);
}

}  // namespace
}  // namespace deploymentTest
}  // namespace wren
