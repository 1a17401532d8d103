// The endpoint-list sources and their race: scripted sources in virtual time, and one download and
// one race over real peers on loopback (nginx mirrors, a DNS-over-HTTPS server of the test's own, a
// host that streams without end). Lists are signed by the local deployment's signer keys through
// tools/service/endpoint-signers.mjs, the signer the service simulator uses.

#include "core/endpoints/BackupEndpoints.h"

#include "platform/async/SystemClock.h"
#include "platform/async/VirtualClock.h"
#include "platform/crypto/AesGcm.h"
#include "platform/deploy/Deployment.h"
#include "platform/http/UrlError.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/ChildProcess.h"
#include "support/LocalPeers.h"
#include "support/NostrRelayPeer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/core/TestEnvironment.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace wren {
namespace backupEndpointsFetchTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using List = std::optional<BackupEndpoints::EndpointList>;

// The virtual clock's first moment in seconds. The lists are dated from it, so their validity does
// not depend on the day the tests run.
constexpr std::int64_t start = VirtualClock::defaultWallStart.count();

// A list of `version` signed by the local signer `kid`; `relay` tells lists of one version apart.
std::string signedList(std::int64_t version, const std::string& relay = "192.0.2.1:443", const std::string& kid = "k1") {
  // Issued an hour before start and expiring seven days after it, so the list is valid at any
  // moment these tests reach.
  std::string payload = R"({"api_bases":["https://a1.wren.test"],"relays":[")" + relay + R"("],"version":)" +
                        std::to_string(version) + R"(,"issued_at":)" + std::to_string(start - 3600) +
                        R"(,"expires_at":)" + std::to_string(start + 7 * 86400) + "}";
  auto signer = test::dataPath("../../tools/service/endpoint-signers.mjs").string();
  test::ProgramResult r = test::runProgram({"node", signer, "sign", kid, payload}, std::chrono::seconds(30));
  // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. After a
  // failure the caller gets whatever the signer printed.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
  // Line ends printed after the envelope are gone by now, so tests can compare it byte for byte
  // with the raw text of a fetched list.
  return r.out;
}

// Signed once for the whole file: each signing starts Node.
struct Lists {
  std::string v3 = signedList(3);
  std::string v7 = signedList(7);
  // Same version as v7 but another relay and signer, so the text shows which of two equal versions
  // won.
  std::string v7b = signedList(7, "192.0.2.2:443", "k2");
  std::string v9 = signedList(9);
};
// Built on the first call and not at program start, so a run that needs no list starts no Node
// process.
const Lists& lists() {
  static const Lists l;
  return l;
}

std::string base64Of(std::string_view s) { return base64::encode(asBytes(s)); }

// --- scripted sources in virtual time

// What one scripted source does: answer `body` after `after` seconds, or fail then.
struct Answer {
  // In virtual seconds. A failing source also waits this long before it fails.
  double after = 0;
  std::string body;
  bool fails = false;
};

// What the sources saw: who was asked, and whose wait was cancelled.
struct Log {
  std::vector<std::string> asked;
  std::vector<std::string> cancelled;
};

// Logs the source as asked before the first wait, then answers or fails when its time is up.
// Parameters other than the clock are taken by value, because the coroutine outlives the call that
// made it.
asio::awaitable<Bytes> answerAfter(Clock& clock, std::string who, Answer a, std::shared_ptr<Log> log) {
  log->asked.push_back(who);
  try {
    co_await clock.sleep(secondsToDuration(a.after));
  } catch (const boost::system::system_error&) {
    // Sleep ends with a system_error when the wait is cancelled. It is noted and thrown on, so the
    // race still sees the child end as cancelled. The scripted failure below is thrown outside
    // this block and never lands in the cancelled list.
    log->cancelled.push_back(who);
    throw;
  }
  if (a.fails) throw std::runtime_error(who + " unreachable");
  co_return toBytes(a.body);
}

// A downloader that looks each URL up in the script. An unknown URL fails at once but is still
// logged as asked. The clock is held by reference and must outlive the downloader.
BackupEndpoints::Downloader scriptedWeb(Clock& clock, std::map<std::string, Answer> script, std::shared_ptr<Log> log) {
  return [&clock, script = std::move(script), log](std::string url) {
    auto it = script.find(url);
    return answerAfter(clock, url, it == script.end() ? Answer{0, "", true} : it->second, log);
  };
}

// Boards keyed by "host kind d".
asio::awaitable<std::string> noteAfter(Clock& clock, std::string who, Answer a, std::shared_ptr<Log> log) {
  // Same waiting and logging as a web source; a board just hands its note over as text and not as
  // bytes.
  Bytes body = co_await answerAfter(clock, std::move(who), std::move(a), std::move(log));
  co_return asString(body);
}

NostrMirror::Reader scriptedBoards(Clock& clock, std::map<std::string, Answer> script, std::shared_ptr<Log> log) {
  return [&clock, script = std::move(script), log](std::string host, std::int64_t kind, std::string d) {
    // Built exactly like the keys of the script, so a read with another kind or tag finds nothing
    // and fails.
    std::string who = host + " " + std::to_string(kind) + " " + d;
    auto it = script.find(who);
    return noteAfter(clock, who, it == script.end() ? Answer{0, "", true} : it->second, log);
  };
}

class EndpointRace : public ::testing::Test {
 protected:
  // Declaration order matters: the clock is built on io and the environment on the clock.
  asio::io_context io;
  VirtualClock clock{io};
  test::TestEnvironment env{clock};
  std::shared_ptr<Log> log = std::make_shared<Log>();

  // The sources keep the log that is current at this call. A test that wants a fresh log per case
  // has to replace it before calling inputs().
  BackupEndpoints::RaceInputs inputs(std::map<std::string, Answer> web, std::map<std::string, Answer> boards = {}) {
    BackupEndpoints::RaceInputs in;
    in.now = clock.wallNow();
    in.keys = BackupEndpoints::publicKeys();
    in.download = scriptedWeb(clock, std::move(web), log);
    in.nostrRead = scriptedBoards(clock, std::move(boards), log);
    return in;
  }

  // Runs a race or fetch in virtual time: its list and the virtual seconds it took.
  std::pair<List, double> timed(asio::awaitable<List> op) {
    auto begin = clock.monoNow();
    List list = clock.run(std::move(op));
    // A source still sleeping would leave its timer behind, so zero timers means that the children
    // had ended when the race returned.
    EXPECT_EQ(clock.pendingTimers(), 0u) << "a child outlived its race";
    return {std::move(list), std::chrono::duration<double>(clock.monoNow() - begin).count()};
  }
};

TEST_F(EndpointRace, TheGraceLetsInOnlyAHigherVersionThatComesSoon) {
  const auto& l = lists();
  // The first valid list opens a grace of 0.4 s: with v7 at 1.0 s, v9 at 1.3 s still wins and the
  // race ends at 1.4 s, but at 1.5 s it is too late. The race ends earlier when no source is left,
  // as with the lower version at 1.1 s. An invalid reply opens no grace, so a sole valid list at
  // 2.0 s ends the race right there.
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::string>> answers;  // one web source each
    std::optional<std::string> winner;                     // its envelope
    double took;
  } cases[] = {
      {"7 then 9 within the grace", {{1.0, l.v7}, {1.3, l.v9}, {30, l.v3}}, l.v9, 1.4},
      {"9 half a second after 7", {{1.0, l.v7}, {1.5, l.v9}, {30, l.v3}}, l.v7, 1.4},
      {"a lower version later", {{1.0, l.v9}, {1.1, l.v7}}, l.v9, 1.1},
      {"a tie keeps the first", {{1.0, l.v7b}, {1.2, l.v7}, {30, l.v3}}, l.v7b, 1.4},
      {"the only list, last", {{0.2, "not a list"}, {0.5, ""}, {2.0, l.v3}}, l.v3, 2.0},
      {"nothing valid", {{0.2, "{}"}, {0.3, l.v9.substr(0, 40)}}, std::nullopt, 0.3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sources;
    std::map<std::string, Answer> web;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // One URL per answer, numbered by position, so each scripted answer is a source of its own.
      std::string url = "https://m" + std::to_string(i) + ".test/endpoints.json";
      sources.push_back(url);
      web[url] = {c.answers[i].first, c.answers[i].second};
    }
    auto [list, took] = timed(BackupEndpoints::round(env, sources, inputs(web)));
    // ASSERT, because the raw text is read only when both sides have a list.
    ASSERT_EQ(list.has_value(), c.winner.has_value()) << c.what;
    if (list) {
      EXPECT_EQ(list->raw, *c.winner) << c.what;
    }
    // The duration passes through floating point, hence the tolerance of a microsecond.
    EXPECT_NEAR(took, c.took, 1e-6) << c.what;
  }
}

TEST_F(EndpointRace, SourcesThatFailGiveNothingAndTheRaceGoesOn) {
  const auto& l = lists();
  // A validly signed v9 padded with spaces to one byte over the limit. It has the highest version
  // here, so it would win if its size were not checked.
  std::string tooBig = l.v9 + std::string(BackupEndpoints::maxSourceBytes + 1 - l.v9.size(), ' ');
  std::string notUtf8 = l.v9;
  // 0xff cannot occur in UTF-8, so this reply has an allowed size but is not text.
  notUtf8.back() = '\xff';
  BackupEndpoints::RaceInputs in = inputs({
      {"https://fails.test/e.json", {0.1, "", true}},
      {"https://big.test/e.json", {0.2, tooBig}},
      {"https://bytes.test/e.json", {0.3, notUtf8}},
      {"https://old.test/e.json", {0.4, l.v3}},
      {"https://good.test/e.json", {0.9, l.v7}},
  });
  // Makes the properly signed v3 too old to be accepted.
  in.minVersion = 5;
  std::vector<std::string> sources = {"https://fails.test/e.json", "https://big.test/e.json", "not a url",
                                      "https://bytes.test/e.json", "https://old.test/e.json", "https://good.test/e.json"};
  auto [list, took] = timed(BackupEndpoints::round(env, sources, in));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->version, 7);
  // The good list arrives last, so nobody is left to wait for: the race ends at 0.9 s and not at
  // 1.3 s.
  EXPECT_NEAR(took, 0.9, 1e-6);
  EXPECT_EQ(log->asked.size(), 5u);  // the text that is no URL is skipped
}

TEST_F(EndpointRace, TheGraceCancelsTheSlowSourcesAndWaitsForThem) {
  const auto& l = lists();
  std::vector<std::string> sources = {"https://fast.test/e.json", "https://slow.test/e.json", "nostr:board.test"};
  // round() races the board together with the web sources; holding boards back until the web has
  // failed is the work of fetch(), tested below.
  auto [list, took] = timed(BackupEndpoints::round(
      env, sources,
      inputs({{"https://fast.test/e.json", {1, l.v7}}, {"https://slow.test/e.json", {12, l.v9}}},
             {{"board.test 37281 sid-5l9l57p4", {6, l.v9}}})));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->version, 7);
  // The fast list at 1 s plus the grace of 0.4 s. The sources due at 6 s and 12 s add nothing,
  // although both carry a higher version.
  EXPECT_NEAR(took, 1.4, 1e-6);
  std::vector<std::string> cancelled = {"https://slow.test/e.json", "board.test 37281 sid-5l9l57p4"};
  // Both sides are sorted because the order in which the children are cancelled is not part of the
  // rule.
  std::sort(log->cancelled.begin(), log->cancelled.end());
  std::sort(cancelled.begin(), cancelled.end());
  EXPECT_EQ(log->cancelled, cancelled);
}

TEST_F(EndpointRace, DnsOverHttpsSourcesCarryTheListInTxtAnswers) {
  const auto& l = lists();
  std::string b64 = base64Of(l.v9);
  // The cut falls after a third of the base64 text, not at a border of its groups, so the records
  // decode only once they are joined in order.
  std::string third = b64.substr(0, b64.size() / 3), rest = b64.substr(b64.size() / 3);
  // Two records, the second cut into two quoted strings, and an answer of another type between.
  std::string reply = R"({"Status":0,"Answer":[{"name":"_ep.wren.test","type":16,"data":"\")" + third +
                      R"(\""},{"type":5,"data":"alias.test."},{"type":16,"data":"\")" +
                      rest.substr(0, rest.size() / 2) + R"(\" \")" + rest.substr(rest.size() / 2) + R"(\""}]})";
  std::string url = "https://doh.test/resolve?name=_ep.wren.test&type=TXT";
  auto [list, took] = timed(BackupEndpoints::round(env, {"doh:" + url}, inputs({{url, {0.1, reply}}})));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->raw, l.v9);
  // The "doh:" prefix only marks the kind of source; the downloader is asked for the URL behind
  // it.
  EXPECT_EQ(log->asked, std::vector<std::string>{url});
}

TEST_F(EndpointRace, FetchAsksTheBoardsOnlyWhenTheWebHasNoList) {
  const auto& l = lists();
  const std::string publicNote = "b.test 37281 sid-5l9l57p4";
  // The board's list is often newer than the web's, so the version tells who was asked: with a web
  // answer the result is 7, although a board holds 9. A board without a script fails at once,
  // which the "boards only" row uses for c.test.
  struct Case {
    const char* what;
    std::vector<std::string> sources;
    std::map<std::string, Answer> web;
    std::map<std::string, Answer> boards;
    std::optional<std::int64_t> version;
    std::vector<std::string> asked;
  } cases[] = {
      {"the web answers", {"https://w.test/e", "nostr:b.test"}, {{"https://w.test/e", {1, l.v7}}},
       {{publicNote, {0.1, l.v9}}}, 7, {"https://w.test/e"}},
      {"the web fails", {"https://w.test/e", "nostr:b.test"}, {{"https://w.test/e", {1, "", true}}},
       {{publicNote, {0.1, l.v9}}}, 9, {"https://w.test/e", publicNote}},
      {"boards only", {"nostr:b.test", "nostr:c.test"}, {}, {{publicNote, {0.1, l.v3}}}, 3,
       {publicNote, "c.test 37281 sid-5l9l57p4"}},
      {"nothing anywhere", {"https://w.test/e", "nostr:b.test"}, {}, {}, std::nullopt,
       {"https://w.test/e", publicNote}},
      {"no sources", {}, {}, {}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // Replaced before inputs() runs, since the scripted sources hold on to the log they were made
    // with.
    log = std::make_shared<Log>();
    auto [list, took] = timed(BackupEndpoints::fetch(env, c.sources, inputs(c.web, c.boards)));
    EXPECT_EQ(list ? std::optional<std::int64_t>(list->version) : std::nullopt, c.version) << c.what;
    // The order counts too: boards stand after the web source that failed.
    EXPECT_EQ(log->asked, c.asked) << c.what;
  }
}

TEST_F(EndpointRace, BoardsReadTheGroupNoteWhenTheKeyIsValid) {
  const auto& l = lists();
  // Two 32-byte keys that differ in every byte. The group key given to the race is always the
  // first.
  const Bytes key(32, 5), otherKey(32, 6);
  // Builds a group note as the reader expects it: the 12-byte nonce, then the sealed box, all in
  // base64. The fixed nonce keeps the test repeatable.
  auto groupNote = [](const Bytes& under, const std::string& plain) {
    Bytes nonce(12, 9);
    Bytes box = AesGcm::seal(under, nonce, asBytes(plain));
    nonce.insert(nonce.end(), box.begin(), box.end());
    return base64::encode(nonce);
  };
  // Twenty characters long. The last row drops the first of them, and a tag of 19 characters makes
  // the group key invalid, so the group note is not even asked for.
  const std::string d = "0123456789abcdef0123";
  const std::string groupRead = "b.test 37282 " + d, publicRead = "b.test 37281 sid-5l9l57p4";
  // The public note is the way back when the group note is missing, is not base64 or does not open
  // under the key. A note that does open but holds a damaged list is final: no version comes out
  // and the public note is not read.
  struct Case {
    const char* what;
    std::string d;
    std::optional<std::string> groupNote;  // none: the group note cannot be read
    std::optional<std::int64_t> version;
    std::vector<std::string> asked;
  } cases[] = {
      {"group note", d, groupNote(key, l.v9), 9, {groupRead}},
      {"group note missing", d, std::nullopt, 3, {groupRead, publicRead}},
      {"group note under another key", d, groupNote(otherKey, l.v9), 3, {groupRead, publicRead}},
      {"group note not base64", d, "%%%%", 3, {groupRead, publicRead}},
      {"group note refused", d, groupNote(key, l.v9.substr(0, 50)), std::nullopt, {groupRead}},
      {"19-character tag", d.substr(1), groupNote(key, l.v9), 3, {publicRead}},
  };
  for (const auto& c : cases) {
    log = std::make_shared<Log>();
    std::map<std::string, Answer> boards = {{publicRead, {0.1, l.v3}}};
    // A case without a group note leaves the board unscripted for that read, which then fails at
    // once.
    if (c.groupNote) boards["b.test 37282 " + c.d] = {0.1, *c.groupNote};
    auto in = inputs({}, boards);
    in.groupKey = NostrMirror::GroupKey{base64::encode(key), c.d, std::nullopt};
    auto [list, took] = timed(BackupEndpoints::fetch(env, {"nostr:b.test"}, in));
    EXPECT_EQ(list ? std::optional<std::int64_t>(list->version) : std::nullopt, c.version) << c.what;
    EXPECT_EQ(log->asked, c.asked) << c.what;
  }
}

TEST_F(EndpointRace, ACancelledCallerEndsCancelledAfterEveryChild) {
  const auto& l = lists();
  // Declared before the spawn, as the slot bound below belongs to this signal.
  asio::cancellation_signal cancel;
  bool ended = false;
  boost::system::error_code code;
  std::vector<std::string> sources = {"https://a.test/e", "https://b.test/e", "nostr:b.test"};
  asio::co_spawn(io,
                 BackupEndpoints::fetch(env, sources,
                                        inputs({{"https://a.test/e", {5, l.v7}}, {"https://b.test/e", {8, l.v9}}})),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, List) {
                   ended = true;
                   // Rethrown to get at the error code. If the fetch ended without an exception,
                   // the code stays empty and the check below fails.
                   try {
                     if (e) std::rethrow_exception(e);
                   } catch (const boost::system::system_error& s) {
                     code = s.code();
                   }
                 }));
  clock.advance(1s);
  // One second in, both downloads are waiting and the board has not been asked: its turn comes
  // only once the web sources have failed.
  EXPECT_EQ(log->asked.size(), 2u);
  cancel.emit(asio::cancellation_type::terminal);
  clock.runUntilIdle();
  EXPECT_TRUE(ended);
  // The caller sees its own cancellation, not an empty result that would read as "no list found".
  EXPECT_EQ(code, asio::error::operation_aborted);
  // Both downloads saw the cancellation, and with no timer pending, neither is still asleep.
  EXPECT_EQ(log->cancelled.size(), 2u);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// --- the pure helpers

TEST(EndpointSources, DecodeTxtAndDoh) {
  std::string b64 = base64Of("{\"a\":1}");
  // The strings of one record are joined after dropping quotes and the white space between them. A
  // record counts only with the number 16 as its type, so the text "16" is passed over. Base64 is
  // read strictly: in "QR==" the R leaves its low bits 0001 set beyond the one decoded byte, so it
  // is refused. An envelope of none means that decoding gave nothing.
  struct Case {
    const char* what;
    std::string reply;
    std::optional<std::string> envelope;
  } cases[] = {
      {"one string", R"({"Answer":[{"type":16,"data":"\")" + b64 + R"(\""}]})", "{\"a\":1}"},
      {"spaces, tabs and breaks", R"({"Answer":[{"type":16,"data":" \")" + b64.substr(0, 4) + R"(\"\t\r\n\")" +
                                      b64.substr(4) + R"(\""}]})",
       "{\"a\":1}"},
      {"only other types", R"({"Answer":[{"type":5,"data":")" + b64 + R"("}]})", std::nullopt},
      {"no answers", R"({"Status":3})", std::nullopt},
      {"answer without data", R"({"Answer":[{"type":16}]})", std::nullopt},
      {"type as text", R"({"Answer":[{"type":"16","data":")" + b64 + R"("}]})", std::nullopt},
      {"not base64", R"({"Answer":[{"type":16,"data":"@@@@"}]})", std::nullopt},
      {"base64 with a bad tail", R"({"Answer":[{"type":16,"data":"QR=="}]})", std::nullopt},
      {"not json", "<html>", std::nullopt},
      {"an array", "[]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto out = BackupEndpoints::decodeDoH(asBytes(c.reply));
    EXPECT_EQ(out ? std::optional<std::string>(asString(*out)) : std::nullopt, c.envelope) << c.what;
  }
  // The cap applies to what the TXT text decodes to.
  EXPECT_TRUE(BackupEndpoints::decodeTXT(base64::encode(Bytes(16384, 1))));
  // One byte past the 16384 that just passed. In base64 both are about a third longer, so a limit
  // on the encoded text would have refused the first one too.
  EXPECT_FALSE(BackupEndpoints::decodeTXT(base64::encode(Bytes(16385, 1))));
}

TEST(EndpointSources, MergeAndSignedBoards) {
  // A repeated board keeps its first place: the second "a" and the later "b" vanish.
  EXPECT_EQ(BackupEndpoints::mergeBoards({"a", "b", "a"}, {"c", "b", "d"}),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  std::vector<std::string> many;
  for (int i = 0; i < 20; ++i) many.push_back("n" + std::to_string(i));
  // Twenty boards and one more are cut to 16.
  EXPECT_EQ(BackupEndpoints::mergeBoards(many, {"x"}).size(), 16u);

  const auto& builtIn = BackupEndpoints::mirrors();
  // The numbers below rest on this count: seven sources that stay in front, then the built-in
  // boards.
  ASSERT_EQ(builtIn.size(), 15u);
  EXPECT_EQ(BackupEndpoints::withSignedBoards(builtIn, {}), builtIn);
  std::vector<std::string> signedBoards;
  for (int i = 1; i <= 10; ++i) signedBoards.push_back("s" + std::to_string(i) + ".relays.test");
  signedBoards.push_back("board2.relays.test");  // also built in: taken once, in the signed place
  auto merged = BackupEndpoints::withSignedBoards(builtIn, signedBoards);
  // The seven front sources plus 16 boards, the most that a merge keeps.
  ASSERT_EQ(merged.size(), 7u + 16u);
  EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.begin() + 7, merged.begin()));
  // The 11 signed boards fill places 7 to 17, ahead of the built-in ones.
  for (std::size_t i = 0; i < signedBoards.size(); ++i) EXPECT_EQ(merged[7 + i], "nostr:" + signedBoards[i]);
  // 16 - 11 leaves five places, filled with built-in boards in their own order. board2 is missing
  // here because it already stands among the signed ones.
  std::vector<std::string> rest(merged.begin() + 18, merged.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"nostr:board1.relays.test", "nostr:board3.relays.test",
                                            "nostr:board4.relays.test", "nostr:board5.relays.test",
                                            "nostr:board6.relays.test"}));
}

// --- real peers on loopback

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256, "wren.test"); }

// Download options for servers on this machine: trust comes from the test chain's root, and the
// map gives the address for each host name. The 5 s and 10 s limits keep a broken test from
// hanging.
BackupEndpoints::DownloadOptions loopbackOptions(std::map<std::string, std::string> resolve) {
  BackupEndpoints::DownloadOptions o;
  o.trust = tls::TrustStore::make({chain().rootPem});
  o.resolve = std::move(resolve);
  o.requestTimeout = 5s;
  o.resourceTimeout = 10s;
  return o;
}

// What a loopback race needs: the signed lists' time, the local keys, real downloads.
BackupEndpoints::RaceInputs loopbackInputs(const BackupEndpoints::DownloadOptions& options) {
  BackupEndpoints::RaceInputs in;
  // The lists' own time and not the machine's, even though these races run on the real clock;
  // otherwise the result would depend on today's date.
  in.now = std::chrono::system_clock::time_point(std::chrono::seconds(start));
  in.keys = BackupEndpoints::publicKeys();
  in.download = BackupEndpoints::downloader(options);
  return in;
}

// The DNS-over-HTTPS server, on a fresh loopback address, port 443.
class DohServer {
 public:
  explicit DohServer(const std::string& records) : address_(test::freshLoopback()) {
    {
      // The temporary stream closes at the end of the statement, so the file is complete before
      // the server is started.
      std::ofstream(dir_.path() / "records.json") << records;
    }
    // The server gets its certificate chain, key, address and port, and three paths in the
    // temporary directory: the records to read, the log of requests, and a file that shows it is
    // ready.
    child_ = std::make_unique<test::Child>(
        std::vector<std::string>{"/usr/bin/python3", (test::dataPath("..") / "support" / "doh_server.py").string(),
                                 (chain().dir / "chain.pem").string(), (chain().dir / "key.pem").string(), address_,
                                 "443", (dir_.path() / "records.json").string(), (dir_.path() / "requests").string(),
                                 (dir_.path() / "ready").string()},
        dir_.path() / "server.log");
    // Looks for the ready file every 10 ms, up to 1000 times or about 10 s, and gives up early
    // when the process has ended.
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_.path() / "ready") && child_->running(); ++i)
      std::this_thread::sleep_for(10ms);
    if (!std::filesystem::exists(dir_.path() / "ready")) {
      // The server's own output goes into the exception, because the temporary directory is
      // removed with this object.
      std::ifstream log(dir_.path() / "server.log");
      std::stringstream text;
      text << log.rdbuf();
      throw std::runtime_error("the DNS-over-HTTPS server did not start: " + text.str());
    }
  }
  const std::string& address() const { return address_; }
  // Read afresh from the file on each call, one line per request.
  std::vector<std::string> requests() const {
    std::ifstream in(dir_.path() / "requests");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  // Declared before the child, so it is destroyed after it: the process object goes first, then
  // the directory with its files.
  test::TempDir dir_;
  std::string address_;
  std::unique_ptr<test::Child> child_;
};

class EndpointDownload : public ::testing::Test {
 protected:
  // One nginx serves all tests of this fixture. It holds v7 and v9 under different paths, and two
  // files at the size limit and one byte above it, which are no lists and serve only the size
  // checks.
  static void SetUpTestSuite() {
    nginx_ = new test::NginxHost(chain());
    nginx_->put("v1/endpoints.json", lists().v7);
    nginx_->put("endpoints/main/endpoints.json", lists().v9);
    nginx_->put("exact.json", std::string(BackupEndpoints::maxSourceBytes, 'e'));
    nginx_->put("over.json", std::string(BackupEndpoints::maxSourceBytes + 1, 'o'));
  }
  static void TearDownTestSuite() { delete nginx_; }
  static test::NginxHost* nginx_;
};
test::NginxHost* EndpointDownload::nginx_ = nullptr;

TEST_F(EndpointDownload, StatusAndSizeRules) {
  // Announces a million bytes but is followed by 100, after which the server stalls. A refusal as
  // "too large" can then only come from the announced length.
  const std::string head1M = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
  test::ScriptedTlsServer announcesTooMuch(chain(), head1M + std::string(100, 'x'),
                                           test::ScriptedTlsServer::Mode::replyThenStall);
  test::ScriptedTlsServer noContent(chain(), "HTTP/1.1 204 No Content\r\n\r\n");
  auto options = loopbackOptions({{"mirror.wren.test", nginx_->address()}, {"stall.wren.test", "127.0.0.1"},
                                  {"empty.wren.test", "127.0.0.1"}});
  struct Case {
    std::string url;
    std::optional<std::size_t> size;  // none: refused
    std::string reason;
  } cases[] = {
      {"https://mirror.wren.test/v1/endpoints.json", lists().v7.size(), ""},
      {"https://mirror.wren.test/exact.json", BackupEndpoints::maxSourceBytes, ""},
      {"https://mirror.wren.test/over.json", std::nullopt, "too large"},
      {"https://mirror.wren.test/missing.json", std::nullopt, "http status"},
      {"https://empty.wren.test:" + std::to_string(noContent.port()) + "/", std::nullopt, "http status"},
      // Refused on its head, long before the idle limit.
      {"https://stall.wren.test:" + std::to_string(announcesTooMuch.port()) + "/", std::nullopt, "too large"},
  };
  // A case with a size must download completely; the others must fail with Refused and the given
  // reason. Any other exception, such as a time-out, is reported as a failure.
  for (const auto& c : cases) {
    auto r = test::run(BackupEndpoints::download(c.url, options));
    if (c.size) {
      ASSERT_TRUE(r.value) << c.url;
      EXPECT_EQ(r.value->size(), *c.size) << c.url;
      continue;
    }
    ASSERT_TRUE(r.error) << c.url;
    try {
      std::rethrow_exception(r.error);
    } catch (const BackupEndpoints::Refused& e) {
      EXPECT_EQ(e.reason, c.reason) << c.url;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.url << ": " << e.what();
    }
    // Below the 5 s request limit, so the refusal cannot have come from waiting it out.
    EXPECT_LT(r.elapsed, 3s) << c.url;
  }
  // The Accept header goes along.
  test::ScriptedTlsServer echo(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  auto r = test::run(BackupEndpoints::download("https://stall.wren.test:" + std::to_string(echo.port()) + "/", options));
  ASSERT_TRUE(r.value);
  ASSERT_EQ(echo.requests().size(), 1u);
  // The line breaks on both sides make sure that this is the whole header line and not part of
  // another.
  EXPECT_NE(echo.requests()[0].find("\r\nAccept: application/json\r\n"), std::string::npos) << echo.requests()[0];
}

// A mirror that streams without end is cut at the limit: the server sees the client go away after at
// most the limit and one read.
TEST_F(EndpointDownload, AnEndlessBodyIsCutAtTheLimit) {
  // No Content-Length is sent, so the size is unknown at the head and the limit has to be applied
  // while the body is read.
  test::ScriptedTlsServer endless(chain(), "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n",
                                  test::ScriptedTlsServer::Mode::stream, 1024);
  auto options = loopbackOptions({{"mirror.wren.test", "127.0.0.1"}});
  auto r = test::run(
      BackupEndpoints::download("https://mirror.wren.test:" + std::to_string(endless.port()) + "/e.json", options));
  ASSERT_TRUE(r.error);
  try {
    std::rethrow_exception(r.error);
  } catch (const BackupEndpoints::Refused& e) {
    EXPECT_EQ(e.reason, "too large");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // The server notices the closed connection some time after the download has failed, so the test
  // polls for up to 5 s.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (endless.streamsEnded() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(endless.streamsEnded(), 1) << "the server never saw the client go away";
  // More than the limit must have been sent for the cut to happen; the 64 KiB on top leave room
  // for data already on its way.
  EXPECT_GT(endless.streamed(), BackupEndpoints::maxSourceBytes);
  EXPECT_LE(endless.streamed(), BackupEndpoints::maxSourceBytes + 64 * 1024);
}

TEST_F(EndpointDownload, ARaceOverMirrorsAndDnsOverHttps) {
  // The newest list only in the TXT record, cut into strings of at most 255 characters.
  std::string b64 = base64Of(signedList(11));
  std::string data;
  // Each piece of up to 255 characters gets its own quotes and a space after it: 600 characters
  // become three strings of 255, 255 and 90.
  for (std::size_t at = 0; at < b64.size(); at += 255) data += "\"" + b64.substr(at, 255) + "\" ";
  DohServer doh(R"({"_ep.wren.test":{"Status":0,"Answer":[{"name":"_ep.wren.test","type":16,"data":")" +
                [&] {
                  std::string escaped;
                  // The quotes around the pieces stand inside a JSON string, so each one needs a
                  // backslash.
                  for (char ch : data) escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
                  return escaped;
                }() +
                R"("}]}})");
  test::ScriptedTlsServer endless(chain(), "HTTP/1.1 200 OK\r\n\r\n", test::ScriptedTlsServer::Mode::stream, 1024);

  // The mirrors behind blob and raw share one nginx and differ by path. gone leads to a fresh
  // loopback address where this test starts no server.
  auto options = loopbackOptions({{"blob.wren.test", nginx_->address()},
                                  {"raw.wren.test", nginx_->address()},
                                  {"cdn.wren.test", "127.0.0.1"},
                                  {"doh.wren.test", doh.address()},
                                  {"gone.wren.test", test::freshLoopback()}});
  std::vector<std::string> sources = {
      "https://blob.wren.test/v1/endpoints.json",
      "https://raw.wren.test/endpoints/main/endpoints.json",
      "https://cdn.wren.test:" + std::to_string(endless.port()) + "/gh/endpoints.json",
      "https://gone.wren.test/endpoints.json",
      "doh:https://doh.wren.test/resolve?name=_ep.wren.test&type=TXT",
      "nostr:board1.relays.test",
  };
  SystemClock clock;
  test::TestEnvironment env(clock);
  BackupEndpoints::RaceInputs in = loopbackInputs(options);
  // Rules out the v7 at blob. The v9 at raw is still acceptable and has to lose to version 11 from
  // the TXT record.
  in.minVersion = 8;
  auto boards = std::make_shared<Log>();
  // The boards would fail at once, but the point is the log: it has to stay empty because the web
  // has a list.
  in.nostrRead = [&clock, boards](std::string host, std::int64_t, std::string) {
    return noteAfter(clock, host, Answer{0, "", true}, boards);
  };
  BackupEndpoints::RaceOptions race;
  race.grace = 5s;  // a slow machine must not end the race before every source has answered
  auto r = test::run(BackupEndpoints::fetch(env, sources, in, race));
  ASSERT_TRUE(r.value);
  ASSERT_TRUE(*r.value);
  EXPECT_EQ((*r.value)->version, 11);
  EXPECT_TRUE(boards->asked.empty());
  // Shorter than the grace alone, so the race ended because its sources had finished, the endless
  // mirror among them, cut off at the size limit.
  EXPECT_LT(r.elapsed, 5s);
  // Exactly one lookup, with the query unchanged and the same Accept header as a mirror download.
  EXPECT_EQ(doh.requests(), std::vector<std::string>{"/resolve?name=_ep.wren.test&type=TXT accept=application/json"});
  auto until = std::chrono::steady_clock::now() + 5s;
  while (endless.streamsEnded() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  // The endless mirror's connection is really closed, not merely ignored after the race.
  EXPECT_EQ(endless.streamsEnded(), 1);
}

// The grace ends the downloads still running: a mirror that never answers does not hold the race.
TEST_F(EndpointDownload, TheGraceEndsADownloadThatHangs) {
  test::ScriptedTlsServer silent(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  auto options = loopbackOptions({{"blob.wren.test", nginx_->address()}, {"mute.wren.test", "127.0.0.1"}});
  // Both limits are raised well above the 10 s checked at the end, so that only the grace can end
  // the silent download in time.
  options.requestTimeout = 30s;
  options.resourceTimeout = 30s;
  SystemClock clock;
  test::TestEnvironment env(clock);
  BackupEndpoints::RaceInputs in = loopbackInputs(options);
  BackupEndpoints::RaceOptions race;
  // Counted from the first valid list, here v7 from nginx, and not from the start of the race.
  race.grace = 0.2s;
  std::vector<std::string> sources = {"https://mute.wren.test:" + std::to_string(silent.port()) + "/e.json",
                                      "https://blob.wren.test/v1/endpoints.json"};
  auto r = test::run(BackupEndpoints::round(env, sources, in, race));
  ASSERT_TRUE(r.value);
  ASSERT_TRUE(*r.value);
  // The silent mirror stands first in the list, yet the one that answers decides.
  EXPECT_EQ((*r.value)->version, 7);
  EXPECT_LT(r.elapsed, 10s);
}

// Boards over a real relay (the one built on a published relay library) when no web source has a list.
TEST_F(EndpointDownload, BoardsOnALoopbackRelayWhenTheWebHasNothing) {
  // The relay holds a single note with the public kind and tag, whose content is the signed v9
  // envelope as it stands.
  nlohmann::json config;
  config["notes"] = nlohmann::json::array(
      {{{"kind", NostrMirror::publicKind}, {"d", std::string(NostrMirror::publicTag)}, {"content", lists().v9}}});
  test::NostrRelayPeer relay(test::NostrRelayPeer::Kind::library, config.dump());
  NostrMirror::ReadOptions read;
  read.socket.trust = test::NostrRelayPeer::trust();
  // Only board1 leads to the relay. board2 has no address here and shows that one board is enough.
  read.socket.resolve = relay.resolve({"board1.relays.test"});
  read.socket.requestTimeout = 5s;
  read.socket.resourceTimeout = 10s;
  read.timeout = 5s;
  SystemClock clock;
  test::TestEnvironment env(clock);
  BackupEndpoints::RaceInputs in = loopbackInputs(loopbackOptions({{"blob.wren.test", nginx_->address()}}));
  in.nostrRead = NostrMirror::reader(clock, env.random, Deployment::compiled(), read);
  // nginx has no missing.json, so the one web source is refused and the fetch goes on to the
  // boards.
  std::vector<std::string> sources = {"https://blob.wren.test/missing.json", "nostr:board1.relays.test",
                                      "nostr:board2.relays.test"};
  auto r = test::run(BackupEndpoints::fetch(env, sources, in));
  ASSERT_TRUE(r.value);
  ASSERT_TRUE(*r.value);
  EXPECT_EQ((*r.value)->version, 9);
  // The envelope comes back from the relay byte for byte, although it travelled inside a note's
  // JSON.
  EXPECT_EQ((*r.value)->raw, lists().v9);
}

}  // namespace
}  // namespace backupEndpointsFetchTest
}  // namespace wren
