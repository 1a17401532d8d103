// The in-app third-party sign-in: the authorisation request, the redirect's checks, the token
// exchange's form, the time-out, supersession and the URL handler.
#include "app/signin/GoogleSignInBridge.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/url/parse.hpp>

#include <map>
#include <variant>

#include "app/signin/SignInFakes.h"
#include "app/signin/ThirdPartySignIn.h"
#include "platform/async/VirtualClock.h"
#include "support/SeededRandom.h"

namespace wren {
namespace googleSignInBridgeTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Drives GoogleSignInBridge through whole sign-in attempts with a fake browser opener, form poster
// and host, on a virtual clock. An attempt opens an authorisation URL and then waits; handle()
// feeds it the redirect, the state is checked, the code is posted for a token, and the host
// receives the token or a notice. Rig owns all the parts and starts attempts in the background.
// State and verifier are random, so a test must start an attempt and read the state from the
// opened URL before it can build a matching redirect. After handle() the clock has to run before
// results are checked.
const std::string kScheme = "com.googleusercontent.apps.123-abc";
// The notice expected whenever the redirect's state is wrong, lacks a value or is absent, even if
// a code came with it.
const std::string kMatch = "Google sign-in didn't match. Please try again.";

class FakeHost final : public ThirdPartySignInHost {
 public:
  void warmRoadForSignIn() override { ++warmed; }
  asio::awaitable<void> signInGoogle(std::string token) override {
    tokens.push_back(token);
    co_return;
  }
  void showError(std::string title, std::string message) override { notices.emplace_back(title, message); }
  void raiseWindow() override { ++raised; }
  int warmed = 0;
  int raised = 0;
  std::vector<std::string> tokens;
  std::vector<std::pair<std::string, std::string>> notices;
};

// Stands in for the token endpoint. Unless a test changes it, the reply is a good one, so a case
// sets only what should go wrong.
class FakePoster final : public FormPoster {
 public:
  asio::awaitable<Reply> post(std::string url, std::string body, Clock::Duration timeout) override {
    posts.push_back({url, body, timeout});
    // The post is logged before the throw, so a transport failure still counts as a post that was
    // tried. The text of the exception is what the user's notice is expected to show.
    if (failure) throw std::runtime_error(*failure);
    co_return reply;
  }
  struct Post {
    std::string url;
    std::string body;
    Clock::Duration timeout;
  };
  std::vector<Post> posts;
  Reply reply{200, R"({"id_token":"tok.en"})"};
  std::optional<std::string> failure;
};

// Splits a URL's query into decoded pairs, in order and with duplicates kept. Text that does not
// parse gives an empty list, which then shows up as missing items in the caller's checks.
std::vector<std::pair<std::string, std::string>> itemsOf(const std::string& url, bool query = true) {
  std::vector<std::pair<std::string, std::string>> out;
  auto text = url;
  // A form body is not a URL, so it is put behind a dummy scheme and "?" to let the same parser
  // read it.
  if (!query) text = "x:?" + url;
  auto u = boost::urls::parse_uri_reference(text);
  if (!u) return out;
  // The first option keeps "+" as a plus sign; read as a space, it would hide a wrongly encoded
  // value.
  for (auto p : u->params(boost::urls::encoding_opts(false, false, false))) out.emplace_back(p.key, p.value);
  return out;
}

// Returns the first match. An absent name and an empty value both give an empty string.
std::string item(const std::vector<std::pair<std::string, std::string>>& items, const std::string& name) {
  for (const auto& [k, v] : items) {
    if (k == name) return v;
  }
  return {};
}

// The bridge is declared last because it is built from the members above it, and so it is also
// destroyed first. The destructor body runs before any member goes, which lets stop() finish on a
// clock and context that still exist.
struct Rig {
  // The default config lists "wren" before the Google scheme, so the bridge has to pick its scheme
  // by prefix and not by position.
  explicit Rig(GoogleSignInBridge::Config config = {"123-abc.apps.googleusercontent.com", {"wren", kScheme}})
      : bridge({ctx.get_executor(), clock, random, opener, poster, std::move(config)}) {}
  ~Rig() { clock.run(bridge.stop()); }

  // Starts a sign-in in the background; `done` is set when it has ended.
  void start(bool& done) {
    asio::co_spawn(ctx, bridge.signIn(host), [&done](std::exception_ptr) { done = true; });
    // On return the attempt has either ended or is waiting for its redirect. `done` is held by
    // reference, so it must live until the attempt ends.
    clock.runUntilIdle();
  }
  // Attempts are numbered by the URLs they opened, from 0. at() throws if that attempt never
  // reached the browser.
  std::string stateOf(std::size_t attempt = 0) { return item(itemsOf(opener.opened.at(attempt)), "state"); }

  asio::io_context ctx;
  VirtualClock clock{ctx};
  test::SeededRandom random{11};
  test::FakeOpener opener;
  FakePoster poster;
  FakeHost host;
  GoogleSignInBridge bridge;
};

// Accepts the base64url alphabet without padding. An empty string passes too, so callers check the
// length separately.
bool isUrlSafe(const std::string& s) {
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// The challenge is the SHA-256 of the verifier in base64url without padding. A fixed pair pins
// this down, because the later test only compares the bridge's function with itself.
TEST(GoogleSignInBridge, TheChallengeIsTheRfc7636Vector) {
  EXPECT_EQ(GoogleSignInBridge::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// A space becomes "%20" and not "+", and text outside ASCII is encoded byte by byte, so the two
// UTF-8 bytes of one letter give "%C3%A9". In a body, names are encoded like values and the order
// of the pairs is kept.
TEST(GoogleSignInBridge, FormEncodingLeavesOnlyUnreservedCharacters) {
  EXPECT_EQ(GoogleSignInBridge::formEncode("a&b=c/d+e f~._-"), "a%26b%3Dc%2Fd%2Be%20f~._-");
  EXPECT_EQ(GoogleSignInBridge::formEncode("\xC3\xA9?#%"), "%C3%A9%3F%23%25");
  EXPECT_EQ(GoogleSignInBridge::formBody({{"a b", "1+1=2"}, {"c", "x&y/z"}}), "a%20b=1%2B1%3D2&c=x%26y%2Fz");
}

TEST(GoogleSignInBridge, TheRequestAndTheTokenExchange) {
  Rig rig;
  bool done = false;
  rig.start(done);
  ASSERT_EQ(rig.opener.opened.size(), 1u);
  const std::string& url = rig.opener.opened[0];
  EXPECT_TRUE(url.starts_with("https://accounts.google.com/o/oauth2/v2/auth?")) << url;
  auto items = itemsOf(url);
  std::vector<std::string> names;
  for (const auto& [k, v] : items) names.push_back(k);
  // Comparing the whole list fixes the order and also catches an extra or repeated parameter,
  // which the lookups by name below would miss.
  EXPECT_EQ(names, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                             "code_challenge_method", "state", "prompt"}));
  EXPECT_EQ(item(items, "client_id"), "123-abc.apps.googleusercontent.com");
  EXPECT_EQ(item(items, "redirect_uri"), kScheme + ":/oauth2redirect");
  EXPECT_EQ(item(items, "response_type"), "code");
  EXPECT_EQ(item(items, "scope"), "openid email");
  EXPECT_EQ(item(items, "code_challenge_method"), "S256");
  EXPECT_EQ(item(items, "prompt"), "select_account");
  const std::string challenge = item(items, "code_challenge");
  const std::string state = item(items, "state");
  // Unpadded base64url holds 6 bits a character: 32 bytes are 256 bits and need 43 characters, 16
  // bytes are 128 bits and need 22.
  EXPECT_EQ(challenge.size(), 43u);
  EXPECT_EQ(state.size(), 22u);
  EXPECT_TRUE(isUrlSafe(challenge) && isUrlSafe(state));
  EXPECT_EQ(rig.host.warmed, 1);

  // A code holding "+" and "/" reaches the token endpoint encoded, never as a space or a separator.
  EXPECT_TRUE(rig.bridge.handle(kScheme + ":/oauth2redirect?state=" + state + "&code=4/a+b%2Bc"));
  rig.clock.runUntilIdle();
  ASSERT_TRUE(done);
  ASSERT_EQ(rig.poster.posts.size(), 1u);
  const auto& post = rig.poster.posts[0];
  EXPECT_EQ(post.url, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(post.timeout, 20s);
  EXPECT_TRUE(post.body.starts_with("code=4%2Fa%2Bb%2Bc&client_id=123-abc.apps.googleusercontent.com&redirect_uri="
                                    "com.googleusercontent.apps.123-abc%3A%2Foauth2redirect&grant_type="
                                    "authorization_code&code_verifier="))
      << post.body;
  auto body = itemsOf(post.body, false);
  const std::string verifier = item(body, "code_verifier");
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_TRUE(isUrlSafe(verifier));
  // Ties the two requests together: the verifier sent with the code must hash to the challenge
  // that was in the browser's URL.
  EXPECT_EQ(GoogleSignInBridge::challenge(verifier), challenge);
  EXPECT_EQ(rig.host.tokens, std::vector<std::string>{"tok.en"});
  EXPECT_TRUE(rig.host.notices.empty());
  EXPECT_EQ(rig.host.raised, 1);
  EXPECT_FALSE(rig.bridge.waiting());
}

// handle() accepts each of these redirects, as the scheme is right and an attempt waits; the
// verdict comes afterwards. A failed state check or a missing code must end the attempt before
// anything is posted. A declined sign-in is the user's own choice and ends without a notice.
TEST(GoogleSignInBridge, Redirects) {
  struct Case {
    const char* name;
    std::string query;  // "{state}" stands for the attempt's own state
    std::optional<FormPoster::Reply> reply;
    std::optional<std::string> transport;
    bool posts;
    std::optional<std::string> notice;
    bool signsIn;
  } cases[] = {
      {"wrong state", "state=nope&code=c", {}, {}, false, kMatch, false},
      {"no state", "code=c", {}, {}, false, kMatch, false},
      {"state without a value", "state&code=c", {}, {}, false, kMatch, false},
      {"no query", "", {}, {}, false, kMatch, false},
      {"declined", "state={state}&error=access_denied", {}, {}, false, {}, false},
      {"neither code nor error", "state={state}", {}, {}, false, "Google didn't return a sign-in code.", false},
      {"refused exchange", "state={state}&code=c", FormPoster::Reply{400, R"({"error":"invalid_grant"})"}, {}, true,
       "Google didn't return a sign-in token.", false},
      {"not JSON", "state={state}&code=c", FormPoster::Reply{200, "<html>"}, {}, true,
       "Google didn't return a sign-in token.", false},
      {"not an object", "state={state}&code=c", FormPoster::Reply{200, R"(["id_token"])"}, {}, true,
       "Google didn't return a sign-in token.", false},
      {"token not a string", "state={state}&code=c", FormPoster::Reply{200, R"({"id_token":5})"}, {}, true,
       "Google didn't return a sign-in token.", false},
      {"transport failure", "state={state}&code=c", {}, "The network connection was lost.", true,
       "The network connection was lost.", false},
      {"good", "state={state}&code=c", {}, {}, true, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.reply) rig.poster.reply = *c.reply;
    rig.poster.failure = c.transport;
    bool done = false;
    rig.start(done);
    std::string query = c.query;
    // The state exists only once the attempt has started, so it is filled in here; 7 is the length
    // of "{state}". Rows without the placeholder keep their query as written.
    if (auto at = query.find("{state}"); at != std::string::npos) query.replace(at, 7, rig.stateOf());
    EXPECT_TRUE(rig.bridge.handle(kScheme + ":/oauth2redirect" + (query.empty() ? "" : "?" + query)));
    rig.clock.runUntilIdle();
    ASSERT_TRUE(done);
    EXPECT_EQ(!rig.poster.posts.empty(), c.posts);
    if (c.notice) {
      ASSERT_EQ(rig.host.notices.size(), 1u);
      EXPECT_EQ(rig.host.notices[0], (std::pair<std::string, std::string>{"Couldn't sign in", *c.notice}));
    } else {
      EXPECT_TRUE(rig.host.notices.empty());
    }
    EXPECT_EQ(rig.host.tokens.size(), c.signsIn ? 1u : 0u);
    // The window is raised once however the attempt ended, on the silent outcome as well.
    EXPECT_EQ(rig.host.raised, 1);
  }
}

// The limit is 300 seconds: at 299 the attempt still waits, and one second more ends it. No notice
// appears, but the window is raised as for other endings.
TEST(GoogleSignInBridge, NoRedirectWithinFiveMinutesEndsWithNothing) {
  Rig rig;
  bool done = false;
  rig.start(done);
  rig.clock.advance(299s);
  EXPECT_FALSE(done);
  EXPECT_TRUE(rig.bridge.waiting());
  rig.clock.advance(1s);
  EXPECT_TRUE(done);
  EXPECT_FALSE(rig.bridge.waiting());
  EXPECT_TRUE(rig.host.notices.empty());
  EXPECT_EQ(rig.host.raised, 1);
  EXPECT_TRUE(rig.poster.posts.empty());
}

TEST(GoogleSignInBridge, ASecondAttemptEndsTheFirstWithNothing) {
  Rig rig;
  bool first = false, second = false;
  rig.start(first);
  const std::string firstState = rig.stateOf(0);
  rig.start(second);
  EXPECT_TRUE(first) << "the first attempt ended as the second started";
  EXPECT_FALSE(second);
  EXPECT_EQ(rig.bridge.generation(), 2);
  EXPECT_TRUE(rig.host.notices.empty());
  EXPECT_NE(rig.stateOf(1), firstState);
  // The first attempt's time-out is stale: it ends nothing of the second.
  rig.clock.advance(299s);
  EXPECT_TRUE(rig.bridge.waiting());
  // A redirect meant for the first attempt reaches the second and fails its state check.
  EXPECT_TRUE(rig.bridge.handle(kScheme + ":/oauth2redirect?state=" + firstState + "&code=c"));
  rig.clock.runUntilIdle();
  EXPECT_TRUE(second);
  ASSERT_EQ(rig.host.notices.size(), 1u);
  EXPECT_EQ(rig.host.notices[0].second, kMatch);
  EXPECT_TRUE(rig.poster.posts.empty());
  // One raise for each attempt: the first when it was replaced, the second when its state check
  // failed.
  EXPECT_EQ(rig.host.raised, 2);
}

TEST(GoogleSignInBridge, HandleTakesOnlyOurSchemeAndOnlyWhileAnAttemptWaits) {
  Rig rig;
  // No attempt is waiting yet, so even a URL with the right scheme is refused.
  for (std::string url : {kScheme + ":/oauth2redirect?state=x", std::string("ruvoroz://open"), std::string("https://x.test/"),
                          std::string("no scheme at all"), std::string("")}) {
    EXPECT_FALSE(rig.bridge.handle(url)) << url;
  }
  bool done = false;
  rig.start(done);
  // None of these may use up the waiting attempt. They include the app's other scheme, an empty
  // scheme and one that is only the beginning of the right one.
  for (std::string url : {std::string("wren:/oauth2redirect"), std::string("https://accounts.google.com/"),
                          std::string("/oauth2redirect?code=1"), std::string(":/x"), std::string("com.googleusercontent.apps:/x")}) {
    EXPECT_FALSE(rig.bridge.handle(url)) << url;
  }
  EXPECT_TRUE(rig.bridge.waiting());
  // The scheme matches in any letter case.
  std::string upper = "COM.GOOGLEUSERCONTENT.APPS.123-ABC:/oauth2redirect?error=access_denied&state=" + rig.stateOf();
  EXPECT_TRUE(rig.bridge.handle(upper));
  // The clock has not run since the first call, so handle() itself must mark the attempt as
  // answered, before the coroutine continues.
  EXPECT_FALSE(rig.bridge.handle(upper)) << "resumed once";
  rig.clock.runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(rig.host.notices.empty());
}

// Both a client id and a scheme with the expected prefix are needed. The prefix is case-sensitive
// when the scheme is picked from the config, unlike the match on an incoming redirect. An attempt
// without them ends at once with a notice, before the host is warmed or a browser opened.
TEST(GoogleSignInBridge, WithoutConfigurationNothingStarts) {
  struct Case {
    const char* name;
    GoogleSignInBridge::Config config;
    std::string scheme;
  } cases[] = {
      {"no client id", {"", {kScheme}}, kScheme},
      {"no scheme with the prefix", {"id", {"wren", "com.example.app"}}, ""},
      {"the prefix in another letter case", {"id", {"COM.googleusercontent.apps.1"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.config);
    EXPECT_EQ(rig.bridge.scheme(), c.scheme);
    EXPECT_FALSE(rig.bridge.isConfigured());
    bool done = false;
    rig.start(done);
    EXPECT_TRUE(done);
    EXPECT_TRUE(rig.opener.opened.empty());
    EXPECT_EQ(rig.host.warmed, 0);
    ASSERT_EQ(rig.host.notices.size(), 1u);
    EXPECT_EQ(rig.host.notices[0],
              (std::pair<std::string, std::string>{"Google sign-in is not available",
                                                   "Please continue with your email."}));
  }
  // With several schemes that fit, the first in the list wins.
  Rig several({"id", {"wren", "com.googleusercontent.apps.first", "com.googleusercontent.apps.second"}});
  EXPECT_EQ(several.bridge.scheme(), "com.googleusercontent.apps.first");
}

// When the opener refuses, the attempt ends right away and does not sit out the five minutes,
// since no redirect can come.
TEST(GoogleSignInBridge, ABrowserThatCannotOpenEndsWithANotice) {
  Rig rig;
  rig.opener.accepts = false;
  bool done = false;
  rig.start(done);
  EXPECT_TRUE(done);
  EXPECT_FALSE(rig.bridge.waiting());
  ASSERT_EQ(rig.host.notices.size(), 1u);
  EXPECT_EQ(rig.host.notices[0].second, "Couldn't open the browser for Google sign-in.");
}

}  // namespace
}  // namespace googleSignInBridgeTest
}  // namespace wren
