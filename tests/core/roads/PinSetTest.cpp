// Pinning against chains from a local three-level PKI: the check reads the chain that path
// validation built, accepts a pin anywhere in it, and refuses key types outside the pinned list.
#include "core/roads/ApiRelay.h"
#include "core/roads/PinSet.h"
#include "core/roads/PinningDelegate.h"
#include "platform/async/VirtualClock.h"
#include "platform/tls/ServerTrust.h"
#include "platform/tls/TrustStore.h"

#include "support/TestCa.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdio>

namespace wren {
namespace pinSetTest {
namespace {

using test::KeyKind;
using namespace std::chrono_literals;
using SysClock = std::chrono::system_clock;

// Five years of 365 days from the start of the test process: the default expiry, so pins are in
// force in a test unless it passes an expiry of its own.
const SysClock::time_point farFuture = SysClock::now() + 24h * 365 * 5;

tls::Certificate one(const std::string& pem) { return tls::Certificate::fromPem(pem).at(0); }

// A key that has no pin gives "-", which is no base64 SHA-256 text and so matches nothing.
std::string pinOf(const std::string& pem) { return PinSet::pinOf(one(pem)).value_or("-"); }

// What a server sends: leaf and intermediate; the root comes from the anchors.
tls::ServerTrust trustFor(const test::TestChain& chain, bool anchored = true, const std::string& host = "api.wren.test") {
  // Without the root among the anchors, the same leaf and intermediate have no known end, so
  // `anchored = false` gives a chain that fails system trust whatever is pinned.
  auto store = tls::TrustStore::make(anchored ? std::vector<std::string>{chain.rootPem} : std::vector<std::string>{});
  return tls::ServerTrust(tls::Certificate::fromPem(chain.chainPem()), store, host);
}

// The set covers wren.test and its subdomains. An empty `p` is a real case: it refuses covered
// hosts instead of switching pinning off.
PinSet pins(std::set<std::string> p, SysClock::time_point expires = farFuture) {
  return PinSet{"wren.test", std::move(p), expires};
}

// The pin text computed by the openssl tool, independent of our code.
std::string opensslPin(const test::TestChain& chain) {
  // openssl x509 reads the first certificate of the file, so the leaf has to come first in
  // chain.pem. The pipeline takes its public key as DER, hashes it with SHA-256 and encodes the 32
  // bytes as 44 base64 characters and a line end, which is trimmed below.
  std::string cmd = "openssl x509 -in '" + (chain.dir / "chain.pem").string() +
                    "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Stays empty if the tool could not run. The comparison then fails, since pinOf gives at least
  // "-".
  return out;
}

// What the key of one kind must look like in DER: `spkiLength` counts the fixed prefix and the key
// bits together. For P-256 that is 26 prefix bytes and a 65-byte point, 91 in all.
struct KindCase {
  KeyKind kind;
  std::size_t spkiLength;
  const char* headerHex;  // the fixed DER prefix of the SubjectPublicKeyInfo
};

// The key kinds that can be pinned. RSA 3072 is left out on purpose: the tests check apart that it
// gets no pin and never matches.
const KindCase pinnable[] = {
    {KeyKind::rsa2048, 294, "30820122300d06092a864886f70d01010105000382010f00"},
    {KeyKind::rsa4096, 550, "30820222300d06092a864886f70d01010105000382020f00"},
    {KeyKind::p256, 91, "3059301306072a8648ce3d020106082a8648ce3d030107034200"},
    {KeyKind::p384, 120, "3076301006072a8648ce3d020106052b81040022036200"},
};

TEST(PinSet, KeyHashesMatchTheOpensslToolAndTheStandardHeaders) {
  for (const auto& c : pinnable) {
    const auto& chain = test::testChain(c.kind);
    EXPECT_EQ(pinOf(chain.leafPem), opensslPin(chain)) << test::keyKindName(c.kind);
    auto key = one(chain.leafPem).publicKey();
    // Must stop the test here, because the next lines dereference the key.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->spkiDer.size(), c.spkiLength);
    // Two hex digits stand for one byte, so the 52 digits of the P-256 prefix are compared with
    // the first 26 bytes of the key.
    EXPECT_EQ(hex::encode(ByteView(key->spkiDer).first(std::string_view(c.headerHex).size() / 2)), c.headerHex);
  }
  // An unsupported key kind gives no pin at all, not the hash of a key with the wrong prefix.
  EXPECT_EQ(PinSet::pinOf(one(test::testChain(KeyKind::rsa3072).leafPem)), std::nullopt);
}

TEST(PinSet, PinOnLeafIntermediateOrRootIsAccepted) {
  for (const auto& c : pinnable) {
    const auto& chain = test::testChain(c.kind);
    auto trust = trustFor(chain);
    // The root is not among the certificates in `trust`; its pin can match only because the check
    // looks at the built chain, which ends in the anchor.
    for (const auto* pem : {&chain.leafPem, &chain.intermediatePem, &chain.rootPem}) {
      EXPECT_TRUE(ApiRelay::trusted(trust, "api.wren.test", pins({pinOf(*pem)})))
          << test::keyKindName(c.kind) << " " << pem->substr(0, 80);
    }
  }
}

TEST(PinSet, RefusalsForACoveredHost) {
  const auto& ec = test::testChain(KeyKind::p256);
  const auto& rsa3072 = test::testChain(KeyKind::rsa3072);
  const auto& other = test::testChain(KeyKind::p384);
  std::set<std::string> rsa3072Pins;
  for (const auto* pem : {&rsa3072.leafPem, &rsa3072.intermediatePem, &rsa3072.rootPem}) {
    // The hash of such a key, had it been pinned: still never matches.
    auto key = one(*pem).publicKey();
    // Hashed by hand because PinSet::pinOf gives nothing for this kind. With the true hashes in
    // the set, the refusal can come only from the key type.
    rsa3072Pins.insert(base64::encode(digest::sha256(key->spkiDer)));
  }
  struct Case {
    const char* what;
    const test::TestChain* chain;
    PinSet pinSet;
    bool expected;
  } cases[] = {
      {"unpinned chain", &ec, pins({pinOf(other.leafPem), pinOf(other.rootPem)}), false},
      {"no pins at all", &ec, pins({}), false},
      {"RSA 3072 keys never match", &rsa3072, pins(rsa3072Pins), false},
      {"pins expired", &ec, pins({pinOf(other.leafPem)}, SysClock::now() - 1s), true},
  };
  // Each chain here is anchored and valid for the name, so the pins alone make the difference. In
  // the last row the pin is just as wrong as in the first, but it expired a second ago and the
  // valid chain is enough.
  for (const auto& c : cases) EXPECT_EQ(ApiRelay::trusted(trustFor(*c.chain), "api.wren.test", c.pinSet), c.expected) << c.what;
}

TEST(PinSet, CoverageAndExpiryInstant) {
  auto t = SysClock::time_point(std::chrono::seconds(1'811'808'000));  // 2027-06-01T00:00:00Z
  PinSet set{"wren.test", {}, t};
  // Host names compare without regard to case, and the domain itself is covered as well as its
  // subdomains.
  EXPECT_TRUE(set.applies("API.Wren.Test", t - 1s));
  EXPECT_TRUE(set.applies("wren.test", t - 1s));
  // The expiry is exclusive: one second before `t` the pins apply, at `t` they no longer do.
  EXPECT_FALSE(set.applies("api.wren.test", t));
  // A plain suffix comparison would accept xwren.test; the match has to begin at a label boundary.
  // The next line checks that the domain must also stand at the end.
  EXPECT_FALSE(set.applies("xwren.test", t - 1s));
  EXPECT_FALSE(set.applies("wren.test.evil", t - 1s));
  EXPECT_EQ(PinSet::wrenApi().expires, t);
  EXPECT_EQ(PinSet::wrenApi().host, "wren.test");
  EXPECT_EQ(PinSet::wrenApi().pins.size(), 5u);
  // A pin is a SHA-256 hash, hence 32 bytes. Text that is not base64 decodes to nothing here and
  // fails on its size, with the pin printed.
  for (const auto& p : PinSet::wrenApi().pins) EXPECT_EQ(base64::decode(p).value_or(Bytes{}).size(), 32u) << p;
}

TEST(PinSet, HostOutsideThePinnedDomainStandsOnSystemTrust) {
  const auto& chain = test::testChain(KeyKind::p256, "xwren.test");
  // An empty pin set would refuse a covered host, so acceptance shows that the pins are not
  // consulted. The next line shows that a known root is still required.
  EXPECT_TRUE(ApiRelay::trusted(trustFor(chain, true, "xwren.test"), "xwren.test", pins({})));
  EXPECT_FALSE(ApiRelay::trusted(trustFor(chain, false, "xwren.test"), "xwren.test", pins({})));
}

TEST(PinSet, ChainMustBeValidForTheCheckedNameWhateverTheConnectionUsed) {
  const auto& chain = test::testChain(KeyKind::p256, "other.wren.test");
  auto trust = trustFor(chain, true, "other.wren.test");
  // Every key of the chain is pinned, so only the name can cause the refusals below.
  auto allPins = pins({pinOf(chain.leafPem), pinOf(chain.intermediatePem), pinOf(chain.rootPem)});
  EXPECT_TRUE(ApiRelay::trusted(trust, "other.wren.test", allPins));
  EXPECT_FALSE(ApiRelay::trusted(trust, "api.wren.test", allPins));
  // An empty name is refused; it does not mean that the name goes unchecked.
  EXPECT_FALSE(ApiRelay::trusted(trust, "", allPins));
}

// A pin on a certificate the peer merely sent along, outside the path that validation built,
// must not count.
TEST(PinSet, PinsAreMatchedOnTheBuiltChainNotTheSentOne) {
  const auto& chain = test::testChain(KeyKind::p256);
  const auto& stranger = test::testChain(KeyKind::p384);
  auto sent = tls::Certificate::fromPem(chain.chainPem() + stranger.rootPem);
  // Three certificates are sent but one root is anchored, so the built path is leaf, intermediate
  // and that root, with the stranger left out.
  tls::ServerTrust trust(sent, tls::TrustStore::make({chain.rootPem}), "api.wren.test");
  EXPECT_FALSE(ApiRelay::trusted(trust, "api.wren.test", pins({pinOf(stranger.rootPem)})));
  // The same trust passes with the right pin, so the refusal above was due to the pin and not to
  // the extra certificate breaking validation.
  EXPECT_TRUE(ApiRelay::trusted(trust, "api.wren.test", pins({pinOf(chain.rootPem)})));
}

TEST(PinSet, ExpiredLeafFailsSystemTrustEvenWhenPinned) {
  const auto& chain = test::expiredLeafChain(KeyKind::p256);
  // The chain is anchored and its leaf pinned, which leaves the expired leaf as the reason for the
  // refusal.
  EXPECT_FALSE(ApiRelay::trusted(trustFor(chain), "api.wren.test", pins({pinOf(chain.leafPem)})));
}

// ---- the URL-session delegate ---------------------------------------------------------------

http::AuthChallenge challenge(const tls::ServerTrust& trust, std::string host) {
  // The challenge keeps only a pointer, so the trust must outlive it. A temporary from trustFor
  // lasts to the end of the full expression, long enough for a didReceive call in the same
  // statement.
  return {http::AuthChallenge::Method::serverTrust, std::move(host), &trust};
}

// The steps share one clock and one refusal memory, so their order matters: the check that nothing
// is remembered has to come before the first refusal.
TEST(PinningDelegate, DispositionsAndRefusalMemory) {
  using D = http::Disposition;
  const auto& chain = test::testChain(KeyKind::p256);
  const auto& other = test::testChain(KeyKind::p384);
  boost::asio::io_context io;
  auto now = std::chrono::time_point_cast<SysClock::duration>(SysClock::now());
  VirtualClock clock(io, now);
  PinRefusals refusals;
  // The pins expire exactly one hour after the clock's start, so the later advance of 1h lands on
  // the expiry instant itself.
  PinningDelegate delegate(pins({pinOf(chain.intermediatePem)}, now + 1h), clock, refusals);

  EXPECT_EQ(delegate.didReceive(challenge(trustFor(chain), "api.wren.test")), D::useCredential);
  EXPECT_EQ(delegate.didReceive({http::AuthChallenge::Method::clientCertificate, "api.wren.test", nullptr}),
            D::performDefaultHandling);
  // A server-trust challenge without a trust object is left to default handling like a foreign
  // method, and neither counts as a refusal.
  EXPECT_EQ(delegate.didReceive({http::AuthChallenge::Method::serverTrust, "api.wren.test", nullptr}),
            D::performDefaultHandling);
  EXPECT_FALSE(refusals.refusedRecently(std::string("api.wren.test"), now));

  // Unpinned chain for a covered host: cancelled and remembered for 60 seconds, in any case.
  EXPECT_EQ(delegate.didReceive(challenge(trustFor(other), "api.wren.test")), D::cancelAuthenticationChallenge);
  EXPECT_TRUE(refusals.refusedRecently(std::string("API.wren.TEST"), now + 59s));
  EXPECT_FALSE(refusals.refusedRecently(std::string("api.wren.test"), now + 60s));
  // A time before the refusal still counts as recent, so a wall clock set back does not lose the
  // memory.
  EXPECT_TRUE(refusals.refusedRecently(std::string("api.wren.test"), now - 10s));
  EXPECT_FALSE(refusals.refusedRecently(std::nullopt, now));
  EXPECT_FALSE(refusals.refusedRecently(std::string("never.wren.test"), now));

  // A chain failing system trust is refused and remembered even outside the pinned domain.
  const auto& outside = test::testChain(KeyKind::p256, "outside.example");
  EXPECT_EQ(delegate.didReceive(challenge(trustFor(outside, false, "outside.example"), "outside.example")),
            D::cancelAuthenticationChallenge);
  EXPECT_TRUE(refusals.refusedRecently(std::string("outside.example"), now + 1s));
  // A remembered refusal does not block a later challenge: the same host passes as soon as its
  // chain is valid.
  EXPECT_EQ(delegate.didReceive(challenge(trustFor(outside, true, "outside.example"), "outside.example")),
            D::useCredential);

  // From the expiry instant on, system trust alone decides.
  clock.advance(1h);
  // The very chain that was refused for its pins above now passes, since it is anchored and valid.
  EXPECT_EQ(delegate.didReceive(challenge(trustFor(other), "api.wren.test")), D::useCredential);
}

}  // namespace
}  // namespace pinSetTest
}  // namespace wren
