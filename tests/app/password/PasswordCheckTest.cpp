// The leaked-password check: what counts as an answer, the screen's state while a check runs, and the
// query against a scripted range service over HTTPS on loopback (test CA).
#include "app/password/PasswordCheck.h"
#include "core/tools/PwnedPasswords.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TestCa.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

namespace wren {
namespace passwordCheckTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Outcome = PasswordCheck::Outcome;
using Result = PasswordCheck::Result;
using Reply = PasswordCheck::Reply;

// The published SHA-1 of "password" and its line in the range of 5BAA6.
constexpr const char* passwordHash = "5B471832015FA1C0345C6DCA049587F81D97175B";
// A range line leaves out the five digits already in the query, so 35 of the hash's 40 remain,
// followed by a colon and the count.
constexpr const char* passwordLine = "1E4C9B93F3F0682250B6CF8331B7EE68FD8:9545824";
// A padded reply: the real line among padding lines whose count is 0.
const std::string padded = std::string("0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n") + passwordLine +
                           "\r\n00A1B2C3D4E5F60718293A4B5C6D7E8F901:0\r\nFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:0";

// Separates "not listed" from "no usable answer", so that an error page or a cut reply is never
// shown as a clean password. Clean needs status 200 and well-formed range lines in which the
// suffix is absent or has count 0. The 404, 429 and 503 rows carry a body that lists the password,
// which proves that the status is judged too.
TEST(PasswordCheckTest, OnlyARangeReplyIsAnAnswer) {
  struct Case {
    const char* name;
    Reply reply;
    Result want;
  };
  // A default-constructed `Result` is the failed outcome, and the rows below rely on that.
  const Result failed{};
  const Case cases[] = {
      {"listed", {200, padded}, {Outcome::found, 9545824}},
      {"absent from the range", {200, "0018A45C4D1DEF81644B54AB7F969B88D65:1\n"}, {Outcome::clean, 0}},
      {"padding line with count 0", {200, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:0\n0018A45C4D1DEF81644B54AB7F969B88D65:3"},
       {Outcome::clean, 0}},
      {"empty body", {200, ""}, failed},
      {"blank lines only", {200, "\r\n\r\n"}, failed},
      {"cut inside the first line", {200, "0018A45C4D1DEF81644B"}, failed},
      {"cut before the count", {200, "0018A45C4D1DEF81644B54AB7F969B88D65:"}, failed},
      {"a web page", {200, "<html><body>Service unavailable</body></html>"}, failed},
      {"suffix of 34 digits", {200, "018A45C4D1DEF81644B54AB7F969B88D65:1"}, failed},
      {"count not a number", {200, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:many"}, failed},
      {"negative count", {200, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:-4"}, failed},
      {"not UTF-8", {200, std::string(passwordLine) + "\n\xff\xfe"}, failed},
      {"404", {404, padded}, failed},
      {"429", {429, padded}, failed},
      {"503", {503, padded}, failed},
      {"nothing came", {std::nullopt, ""}, failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PasswordCheck::outcome(c.reply, passwordHash), c.want);
  }
}

// The inputs include an empty text, Cyrillic and control bytes, because the prefix has to come
// from the hash whatever the password holds.
TEST(PasswordCheckTest, TheQueryCarriesFiveUpperCaseDigitsOnly) {
  for (const char* password : {"password", "", "пароль", "correct horse battery staple", "\x01\x02"}) {
    SCOPED_TRACE(password);
    const std::string hash = PwnedPasswords::hash(password);
    auto url = PasswordCheck::rangeUrl("https://range.example/range/", hash);
    ASSERT_TRUE(url);
    const std::string tail = url->substr(std::string("https://range.example/range/").size());
    EXPECT_EQ(tail.size(), 5u);
    EXPECT_EQ(tail.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(tail, hash.substr(0, 5));
  }
  // A lower-case hash is raised to upper case, and eight digits are enough since only five are
  // used.
  EXPECT_EQ(PasswordCheck::rangeUrl("https://range.example/range/", "5baa61e4"), "https://range.example/range/5BAA6");
  // Refused in turn: plain http, no closing slash, an empty host, user info before the host, a
  // query string, and an empty base.
  for (const char* base : {"http://range.example/range/", "https://range.example/range", "https:///range/",
                           "https://user@evil.example/range/", "https://range.example/range/?x=/range/", ""}) {
    SCOPED_TRACE(base);
    EXPECT_FALSE(PasswordCheck::rangeUrl(base, passwordHash));
  }
}

// A range service the test answers by hand: every query waits until `release`.
struct HeldService {
  // The timer never expires by itself, so a query stays pending until `release` cancels it.
  explicit HeldService(asio::io_context& io) : gate(io, asio::steady_timer::time_point::max()) {}
  // The returned closure reaches this object through `this`, so the service must outlive any query
  // still waiting. The URL is recorded before the wait, which lets a test inspect it while the
  // query is pending.
  PasswordCheck::Fetch fetch() {
    return [this](std::string url) -> asio::awaitable<Reply> {
      urls.push_back(url);
      boost::system::error_code ec;
      // Cancellation is how the wait normally ends, so its error goes into `ec` instead of being
      // thrown into the check.
      co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_return reply;
    };
  }
  // The reply is stored before the cancel, since the resumed query reads it from there. Cancelling
  // affects only waits already begun: a release ahead of the query would leave that query pending.
  void release(Reply r) {
    reply = std::move(r);
    gate.cancel();
  }
  asio::steady_timer gate;
  Reply reply;
  std::vector<std::string> urls;
};

// Members are declared in the order they depend on each other: the service needs `io`, and `check`
// calls `service.fetch()` while it is being built.
struct Screen {
  asio::io_context io;
  HeldService service{io};
  PasswordCheck check{service.fetch(), "https://range.example/range/"};
  int changes = 0;
  // A check that throws instead of reporting its outcome fails the test.
  std::exception_ptr failure;
  Screen() { check.setOnChange([this] { ++changes; }); }
  ~Screen() { EXPECT_FALSE(failure) << "the check threw"; }
  // `poll` runs whatever is ready and returns without blocking, so the check advances as far as
  // the held query and stops there. Once a check has ended and no work is left, the context counts
  // as stopped; a further check on the same screen would need `io.restart()` first.
  void start() {
    asio::co_spawn(io, check.check(), [this](std::exception_ptr e) { if (e) failure = e; });
    io.poll();
  }
  // Only useful while a query is held; the poll then carries the check through to its outcome
  // before this returns.
  void answer(Reply r) {
    service.release(std::move(r));
    io.poll();
  }
};

TEST(PasswordCheckTest, AnEmptyFieldSendsNothing) {
  Screen s;
  EXPECT_FALSE(s.check.canCheck());
  s.start();
  EXPECT_TRUE(s.service.urls.empty());
  EXPECT_FALSE(s.check.working());
  EXPECT_FALSE(s.check.result());
  // An ignored check leaves the state alone, so listeners are not told of a change either.
  EXPECT_EQ(s.changes, 0);
}

TEST(PasswordCheckTest, ACheckRunsOnceAndEndsWithItsOutcome) {
  Screen s;
  s.check.setPassword("password");
  s.start();
  s.start();  // Return pressed again while the first query runs
  EXPECT_TRUE(s.check.working());
  EXPECT_FALSE(s.check.canCheck());
  // The second `start` reached `check()` while the first was working and returned without a query
  // of its own.
  ASSERT_EQ(s.service.urls.size(), 1u);
  EXPECT_EQ(s.service.urls[0], "https://range.example/range/5BAA6");
  s.answer({200, padded});
  EXPECT_FALSE(s.check.working());
  EXPECT_EQ(s.check.result(), (Result{Outcome::found, 9545824}));
  EXPECT_EQ(s.service.urls.size(), 1u);
  s.check.setPassword("password2");
  EXPECT_FALSE(s.check.result()) << "a new text clears the card at once";
}

TEST(PasswordCheckTest, AnOutcomeForTextNoLongerInTheFieldIsDropped) {
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {{"answer", {200, padded}}, {"failure", {503, ""}}, {"nothing came", {std::nullopt, ""}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.check.setPassword("password");
    s.start();
    // The field changes while the query is held, so the reply that follows belongs to a text no
    // longer shown. The working state must end all the same, or the screen could never check
    // again.
    s.check.setPassword("passwor");
    s.answer(c.reply);
    EXPECT_FALSE(s.check.working()) << "the spinner stops";
    EXPECT_FALSE(s.check.result());
    EXPECT_TRUE(s.check.canCheck());
  }
  // Typed back to the text that was checked: the outcome is shown again only from a new check.
  Screen s;
  s.check.setPassword("password");
  s.start();
  s.check.setPassword("x");
  s.check.setPassword("password");
  // The first query is still the one being answered. Its outcome is accepted because the field
  // again holds the text it was sent for: what counts is the text when the reply arrives, not the
  // edits in between.
  s.answer({200, padded});
  EXPECT_EQ(s.check.result(), (Result{Outcome::found, 9545824}));
}

// --- against a range service on loopback ------------------------------------------------------------

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256, "range.wren.test"); }

// Content-Length is the body's size in bytes, so the client can tell where the reply ends without
// waiting for the connection to close.
std::string httpReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Nope") +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Served {
  std::optional<Result> result;
  std::vector<std::string> requests;
};

Served checkAgainst(test::ScriptedTlsServer& server, const std::string& password,
                    std::chrono::duration<double> timeout = 5s) {
  asio::io_context io;
  auto fetch = PasswordCheck::sessionFetch({{"range.wren.test", "127.0.0.1"}},
                                           tls::TrustStore::make({chain().rootPem}), timeout);
  PasswordCheck check(fetch, "https://range.wren.test:" + std::to_string(server.port()) + "/range/");
  check.setPassword(password);
  std::exception_ptr failure;
  asio::co_spawn(io, check.check(), [&failure](std::exception_ptr e) { failure = e; });
  // Returns as soon as the check is done; the 20 s on top of the timeout only keep a stuck check
  // from hanging the test.
  io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(timeout) + 20s);
  EXPECT_FALSE(check.working());
  EXPECT_FALSE(failure) << "the check threw";
  return {check.result(), server.requests()};
}

TEST(PasswordCheckTest, LoopbackRangeServiceOutcomes) {
  struct Case {
    const char* name;
    std::string reply;
    Result want;
  };
  const Result failed{};
  const Case cases[] = {
      {"listed, padded", httpReply(200, padded), {Outcome::found, 9545824}},
      {"not listed", httpReply(200, "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:0"),
       {Outcome::clean, 0}},
      {"200 without range lines", httpReply(200, "<html>Welcome to our captive portal</html>"), failed},
      {"503", httpReply(503, "busy"), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedTlsServer server(chain(), c.reply);
    Served s = checkAgainst(server, "password");
    EXPECT_EQ(s.result, c.want);
    // Checked before the request is read below, and it also rules out a retry after a 503.
    ASSERT_EQ(s.requests.size(), 1u);
    const std::string& head = s.requests[0];
    EXPECT_TRUE(head.starts_with("GET /range/5BAA6 HTTP/1.1\r\n")) << head;
    EXPECT_NE(head.find("\r\nAdd-Padding: true\r\n"), std::string::npos) << head;
    // The eight digits would appear if anything beyond the five-digit prefix were sent, in the
    // path or in a header.
    EXPECT_EQ(head.find("5BAA61E4"), std::string::npos) << "no more of the hash than the prefix";
    EXPECT_EQ(head.find("password"), std::string::npos);
  }
}

TEST(PasswordCheckTest, LoopbackSilenceAndRefusedTrustFail) {
  // The handshake succeeds and then nothing follows, so only the 300 ms timeout can end this
  // check, and it must end as a failure.
  test::ScriptedTlsServer mute(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  EXPECT_EQ(checkAgainst(mute, "password", 300ms).result, Result{});

  // A peer whose certificate the check does not trust gets no query.
  const test::TestChain& other = test::testChain(test::KeyKind::p384, "range.wren.test");
  // The host name is the same and the reply would list the password; only the root differs. A
  // failed result with no recorded request shows that the check stopped before sending even the
  // prefix.
  test::ScriptedTlsServer stranger(other, httpReply(200, padded));
  Served s = checkAgainst(stranger, "password");
  EXPECT_EQ(s.result, Result{});
  EXPECT_TRUE(s.requests.empty());
}

}  // namespace
}  // namespace passwordCheckTest
}  // namespace wren
