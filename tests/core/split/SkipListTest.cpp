/*
 * Checks how a user's skip list is cleaned, split and resolved into routes. Entries pass through
 * `clean` and `normalize`, which bring them to one form, drop repeats and throw a `Problem` for
 * bad input; `ranges` and `sites` then separate addresses from names. The look-up tests replace
 * the resolver with functions that answer, sleep or throw, so that filtering, order, the worker
 * limit and the time limit can be checked without a network. One test uses the system resolver,
 * with names that need no outside answer.
 */
#include "core/split/SkipList.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace wren {
namespace skipListTest {
namespace {

using Kind = SkipList::Problem::Kind;

// One row of the table. A row has a result or a problem, or neither when the input is blank; `ok`,
// `bad` and `blank` build these three forms.
struct CleanCase {
  std::string input;
  std::optional<std::string> result;  // when no problem
  std::optional<Kind> problem;
};

CleanCase ok(std::string in, std::string out) { return {std::move(in), std::move(out), std::nullopt}; }
CleanCase blank(std::string in) { return {std::move(in), std::nullopt, std::nullopt}; }
CleanCase bad(std::string in, Kind k = Kind::invalid) { return {std::move(in), std::nullopt, k}; }

TEST(SkipListTest, CleanTable) {
  const std::string label63(63, 'a');
  // Three labels of 63, three dots and 61 more characters make 253, the longest name accepted. The
  // table adds one character to go over that limit, and one to a 63-character label to go over the
  // label's.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const CleanCase cases[] = {
      ok("  HTTPS://WWW.Example.COM/path?q=1#f \n", "example.com"),
      ok("example.com.", "example.com"),
      ok("example.com:8080", "example.com"),
      ok("www.example.com", "example.com"),
      ok("ftp://sub.example.org", "sub.example.org"),
      ok("example.com?x", "example.com"),
      ok("a-b.example.co-", "a-b.example.co-"),  // the last label's end is not tested
      ok(name253, name253),
      blank(""),
      blank(" \t\r\n"),
      ok("203.0.113.5", "203.0.113.5"),
      ok("203.0.113.5:443", "203.0.113.5"),
      bad("203.000.113.5"),
      bad("203.0.113.1234"),
      bad("203.0.113.5/path"),
      ok("10.1.2.3/8", "10.0.0.0/8"),
      ok("10.1.2.3/32", "10.1.2.3/32"),
      ok("192.168.77.200/20", "192.168.64.0/20"),
      bad("10.0.0.0/7", Kind::tooWide),
      bad("10.0.0.0/0", Kind::tooWide),
      bad("10.0.0.0/33"),
      bad("10.0.0.0/"),
      bad("10.0.0.0/8/1"),
      bad("10.0.0.0/08"),
      bad("127.0.0.1"),
      bad("0.0.0.0"),
      ok("127.0.0.0/8", "127.0.0.0/8"),
      bad("localhost"),
      bad(label63 + "a.example.com"),
      bad(name253 + "b"),
      bad("-a.example.com"),
      bad("a-.example.com"),
      bad("example.c"),
      bad("example.1com"),
      bad("ex_ample.com"),
      bad("b\xC3\xBC" "cher.de"),
      bad("2001:db8::1"),
      bad("[2001:db8::1]:443"),
      bad("a..example.com"),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.problem) {
      try {
        SkipList::clean(c.input);
        // Reached only if `clean` did not throw; the failure is recorded and the loop goes on to
        // the next row.
        ADD_FAILURE() << "accepted";
      } catch (const SkipList::Problem& p) {
        EXPECT_EQ(p.kind(), *c.problem);
      }
    } else {
      // Blank input is no error: `clean` returns an empty optional, which equals the row's empty
      // result.
      EXPECT_EQ(SkipList::clean(c.input), c.result);
    }
  }
}

TEST(SkipListTest, ProblemMessages) {
  EXPECT_EQ(SkipList::Problem(Kind::invalid).message(),
            "Enter a website like example.com, or an IP address like 203.0.113.5");
  EXPECT_EQ(SkipList::Problem(Kind::tooWide).message(), "That range is too wide. Use /8 or smaller");
  EXPECT_EQ(SkipList::Problem(Kind::tooMany).message(), "You can add up to 50 sites and addresses");
}

TEST(SkipListTest, NormalizeDropsBlanksAndRepeatsAndLimitsTheCount) {
  EXPECT_EQ(SkipList::normalize({"Example.com", "", "  ", "www.example.com", "10.1.2.3/8", "example.com/x",
                                 "10.0.0.0/8", "203.0.113.5"}),
            (std::vector<std::string>{"example.com", "10.0.0.0/8", "203.0.113.5"}));
  std::vector<std::string> fifty;
  for (int k = 0; k < 50; ++k) fifty.push_back("s" + std::to_string(k) + ".example.com");
  EXPECT_EQ(SkipList::normalize(fifty).size(), 50u);
  auto withRepeat = fifty;
  // The limit applies to distinct entries: these 51 clean down to 50 and pass, while the 51
  // different ones below throw.
  withRepeat.push_back("WWW.s0.example.com");
  EXPECT_EQ(SkipList::normalize(withRepeat).size(), 50u);
  auto fiftyOne = fifty;
  fiftyOne.push_back("one-more.example.com");
  EXPECT_THROW(SkipList::normalize(fiftyOne), SkipList::Problem);
  try {
    SkipList::normalize({"example.com", "127.0.0.1", "10.0.0.0/7"});
    ADD_FAILURE();
  } catch (const SkipList::Problem& p) {
    EXPECT_EQ(p.kind(), Kind::invalid);  // the first problem in list order
  }
}

TEST(SkipListTest, SplittingIntoAddressesAndSites) {
  const std::vector<std::string> list{"example.com", "203.0.113.5", "10.0.0.0/8", "/198.51.100.1", "a.example.org"};
  EXPECT_TRUE(SkipList::isAddress("/198.51.100.1"));
  EXPECT_FALSE(SkipList::isAddress("example.com/10.0.0.1"));
  EXPECT_FALSE(SkipList::isAddress(""));
  EXPECT_EQ(SkipList::ranges(list), (std::vector<std::string>{"203.0.113.5/32", "10.0.0.0/8", "/198.51.100.1"}));
  EXPECT_EQ(SkipList::sites(list), (std::vector<std::string>{"example.com", "a.example.org"}));
  // The first octet lands in the highest byte, whatever the machine's byte order.
  EXPECT_EQ(SkipList::ipv4("1.2.3.4"), 0x01020304u);
  EXPECT_EQ(SkipList::ipv4("1.2.3."), std::nullopt);
}

// The vector gets its four bytes before `inet_pton` writes through the pointer; an empty one would
// leave no room for them. `v6` does the same with sixteen.
SkipList::RawAddress v4(const char* text) {
  SkipList::RawAddress a{AF_INET, std::vector<std::uint8_t>(4)};
  inet_pton(AF_INET, text, a.bytes.data());
  return a;
}
SkipList::RawAddress v6(const char* text) {
  SkipList::RawAddress a{AF_INET6, std::vector<std::uint8_t>(16)};
  inet_pton(AF_INET6, text, a.bytes.data());
  return a;
}

TEST(SkipListTest, LookupKeepsOnlyUsableAddresses) {
  auto fake = [](const std::string&) {
    // Only the two public addresses survive, as /32 and /128. Loopback, unspecified and link-local
    // addresses are dropped, and so is the entry whose family is neither IPv4 nor IPv6.
    return std::vector<SkipList::RawAddress>{v4("203.0.113.5"), v4("127.0.0.1"), v4("0.0.0.0"), v6("::1"),
                                             v6("::"), v6("fe80::1"), v6("2001:db8::7"), {99, {1, 2}}};
  };
  EXPECT_EQ(SkipList::lookup("x", fake), (std::vector<std::string>{"203.0.113.5/32", "2001:db8::7/128"}));
}

TEST(SkipListTest, SystemLookupOfLocalNamesNeverGivesLoopback) {
  // Numeric hosts and "localhost" resolve without any outside DNS.
  EXPECT_EQ(SkipList::lookup("198.51.100.20"), (std::vector<std::string>{"198.51.100.20/32"}));
  EXPECT_TRUE(SkipList::lookup("localhost").empty());
  EXPECT_TRUE(SkipList::lookup("127.0.0.1").empty());
  // The .invalid domain is reserved and does not exist in DNS, so a failed look-up gives an empty
  // list and no exception.
  EXPECT_TRUE(SkipList::lookup("no-such-name.invalid").empty());
}

TEST(SkipListTest, ResolveKeepsSiteOrderWhateverTheFinishingOrder) {
  const std::map<std::string, std::vector<SkipList::RawAddress>> answers{
      {"a.test", {v4("192.0.2.1"), v6("2001:db8::1")}},
      {"www.a.test", {v4("192.0.2.1")}},  // same as the bare name: listed once
      {"b.test", {}},                      // does not resolve
      {"www.b.test", {v4("192.0.2.2")}},
      {"c.test", {v4("192.0.2.3")}},
  };
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  SkipList::ResolveOptions options;
  options.workers = 3;
  options.resolver = [&](const std::string& name) {
    int now = ++running;
    int seen = peak.load();
    // Raises `peak` to `now` without losing a higher value from another thread: a failed exchange
    // reloads `seen`, and the loop ends once `peak` is at least `now`.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    // Early names answer last, so finishing order is the reverse of site order.
    std::this_thread::sleep_for(std::chrono::milliseconds(name.starts_with("a") ? 30 : 2));
    --running;
    auto it = answers.find(name);
    return it == answers.end() ? std::vector<SkipList::RawAddress>{} : it->second;
  };
  // This run shares the counters, but a single worker can bring `peak` to 1 at most. A higher
  // value afterwards must come from the pooled run.
  auto sequential = SkipList::resolve({"a.test", "b.test", "c.test"}, {options.resolver, 1});
  auto pooled = SkipList::resolve({"a.test", "b.test", "c.test"}, options);
  const std::vector<std::string> expected{"192.0.2.1/32", "2001:db8::1/128", "192.0.2.2/32", "192.0.2.3/32"};
  EXPECT_EQ(sequential, expected);
  EXPECT_EQ(pooled, expected);
  // More than one look-up ran at once, yet no more than the three workers allowed.
  EXPECT_GT(peak.load(), 1);
  EXPECT_LE(peak.load(), 3);
}

TEST(SkipListTest, ResolveStartsNothingAfterItsTimeLimit) {
  std::mutex m;
  std::vector<std::string> asked;
  SkipList::ResolveOptions options;
  options.workers = 1;
  options.timeLimit = std::chrono::milliseconds(200);
  // Every look-up outlasts the whole limit, so exactly one starts whatever the machine's load.
  options.resolver = [&](const std::string& name) {
    {
      std::lock_guard lock(m);
      asked.push_back(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return std::vector<SkipList::RawAddress>{v4(name.starts_with("www.") ? "192.0.2.9" : "192.0.2.8")};
  };
  std::vector<std::string> many;
  // Twenty sites mean up to forty names to ask, so plenty is left over when the limit ends the
  // work.
  for (int k = 0; k < 20; ++k) many.push_back("s" + std::to_string(k) + ".test");
  auto start = std::chrono::steady_clock::now();
  auto result = SkipList::resolve(many, options);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_LT(took, std::chrono::seconds(5));  // a bound, not a timing measurement
  // The look-up already running at the limit is waited for and its answer kept. The ending .8
  // shows that the bare name was asked before the www one.
  EXPECT_EQ(result, std::vector<std::string>{"192.0.2.8/32"});
}

TEST(SkipListTest, ThrowingResolverAddsNothing) {
  SkipList::ResolveOptions options;
  options.resolver = [](const std::string& name) -> std::vector<SkipList::RawAddress> {
    if (name == "bad.test") throw std::runtime_error("boom");
    return {v4("192.0.2.4")};
  };
  EXPECT_EQ(SkipList::resolve({"bad.test"}, options), (std::vector<std::string>{"192.0.2.4/32"}));
}

}  // namespace
}  // namespace skipListTest
}  // namespace wren
