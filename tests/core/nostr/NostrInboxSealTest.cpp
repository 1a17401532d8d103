/*
 * Checks how a request becomes a signed Nostr event and how its answer is opened again, starting
 * from the bare proof-of-work search. The sealing cases pass a Request to NostrInbox::seal at a
 * fixed wall time and hand the resulting event text to a script under Node, so that a second
 * implementation judges signature, id and decryption. The Pending that seal returns must be kept,
 * because NostrInbox::open needs it to match an answer to its request. Failures are compared as
 * short texts obtained through failureOf.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <thread>

#include "core/nostr/NostrInbox.h"
#include "core/nostr/ProofOfWork.h"
#include "platform/json/Json.h"
#include "core/nostr/InboxFailure.h"
#include "support/NodeScript.h"
#include "support/TempDir.h"
#include "support/RealTime.h"

namespace wren {
namespace nostrInboxSealTest {
namespace {

using namespace std::chrono_literals;

// The last second of a UTC day. The same number stands as a literal in the expected created_at and
// ts below, so they must change together.
const auto kNow = std::chrono::system_clock::time_point{std::chrono::seconds{1773532799}};  // 2026-03-14T23:59:59Z

// Runs f and gives its failure as text, such as "tooLarge" or "badAnswer: bad answer"; a run that
// throws nothing gives "no failure".
std::string failureOf(const std::function<void()>& f) { return test::inboxFailureOf(f); }

// Eight leading zero bits take about 256 hashes on average, which keeps the sealing cases quick
// where the difficulty is not what they test.
NostrInbox::SealOptions lowDifficulty() {
  NostrInbox::SealOptions o;
  o.powBits = 8;
  return o;
}

// The parser hands its value to a callback, so the value is copied out to outlive the call.
json::Value parsed(std::string_view text) {
  json::Value out;
  json::parse(text, [&](const json::Value& v) { out = v; });
  return out;
}

std::string serviceKeys() { return (test::dataPath("..") / ".." / "tools/service/data/inbox-keys.json").string(); }

TEST(ProofOfWork, CountsLeadingZeroBits) {
  // Worked example: two zero bytes give 16 bits and 0x1f (00011111) adds 3, so 19. Counting stops
  // at the first set bit, hence 7 for 0x01 0xff; empty input gives 0 and 32 zero bytes give the
  // full 256.
  const std::pair<Bytes, int> cases[] = {
      {{0x00, 0x00, 0x1f}, 19}, {{0x80}, 0}, {Bytes(32, 0), 256}, {{0x01, 0xff}, 7}, {{}, 0}};
  for (const auto& [bytes, bits] : cases) EXPECT_EQ(ProofOfWork::leadingZeroBits(bytes), bits) << hex::encode(bytes);
}

TEST(ProofOfWork, FindsANonceOnOneOrTwoWorkersAndStopsWhenAsked) {
  for (unsigned workers : {1u, 2u}) {
    const auto nonce = ProofOfWork::search("prefix-", "-suffix", 10, workers);
    ASSERT_TRUE(nonce);
    // The digest is computed afresh from the nonce in decimal between prefix and suffix, so the
    // result is not taken on the search's word. A digest with more zero bits than asked is fine,
    // hence the "at least" below.
    const auto digest = digest::sha256(asBytes("prefix-" + std::to_string(*nonce) + "-suffix"));
    EXPECT_GE(ProofOfWork::leadingZeroBits(digest), 10);
  }
  // 200 bits is never found: only the stop ends the search, and it ends it promptly.
  std::stop_source stop;
  // Declared after the stop source it refers to, so at the end of the scope the thread is joined
  // before the source is destroyed.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ProofOfWork::search("p", "s", 200, 2, stop.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, test::loadSlack);
}

// Events as nostr-tools reads them: a valid signature, the id of the serialisation, the asked
// proof of work; members in their fixed order; the sealed payload 1149 bytes longer than its bucket.
TEST(NostrInboxSeal, EventsAreAcceptedByNostrTools) {
  struct Case {
    std::size_t bodySize;
    int powBits;
    std::size_t bucket;
  };
  // The body counts at its full length, not compressed: 3000 letters exceed the 2044 payload bytes
  // of a 2048 bucket and take 4096, and 9000 take 16384. The last case runs the default difficulty
  // once.
  const Case cases[] = {{0, 8, 2048}, {3000, 8, 4096}, {9000, 8, 16384}, {20, NostrInbox::defaultPowBits, 2048}};
  std::vector<std::string> events;
  for (const Case& c : cases) {
    NostrInbox::SealOptions options;
    options.powBits = c.powBits;
    NostrInbox::Request request{"POST", "/v1/devices", {}, Bytes(c.bodySize, 'a')};
    const auto pending = NostrInbox::seal(request, NostrInbox::publicSeed(), kNow, options);
    // The middle piece needs the "re" delimiter because its own text contains a closing bracket
    // followed by a quote, which would end a plain raw string early. The nonce may not have
    // leading zeros, and the difficulty is a string, not a number.
    const std::regex shape(
        std::string(R"(\{"id":"[0-9a-f]{64}","pubkey":"[0-9a-f]{64}","created_at":1773532799,"kind":9281,)"
        R"re("tags":\[\["x","[0-9a-f]{20}"\],\["nonce","(0|[1-9][0-9]*)",")re") +
        std::to_string(c.powBits) + R"("\]\],"content":"QUJD","sig":"[0-9a-f]{128}"\})");
    // The content is checked apart: std::regex recurses per character of a long match.
    std::string shown = pending->eventJSON;
    // The searched text is 11 characters long, so this is the first character of the content.
    // Base64 has no quote, so the next quote ends it.
    const auto from = shown.find(R"("content":")") + 11;
    const auto to = shown.find('"', from);
    ASSERT_NE(to, std::string::npos);
    const std::string content = shown.substr(from, to - from);
    EXPECT_TRUE(base64::decode(content)) << "content is standard base64";
    // Only this copy is changed, to the four letters the pattern expects; pending->eventJSON stays
    // whole for the checks below and for Node.
    shown.replace(from, to - from, "QUJD");
    EXPECT_TRUE(std::regex_match(shown, shape)) << shown;
    const auto event = parsed(pending->eventJSON);
    // For the first case this is 2048 + 1149 = 3197 bytes after decoding.
    EXPECT_EQ(base64::decode(event["content"].get<std::string>())->size(), c.bucket + 1149);
    EXPECT_EQ(event["tags"][0][1], NostrInbox::tag(NostrInbox::publicSeed(), kNow));
    // Only the shape of the reply tag is checked here; the exchange with the service below
    // compares its value.
    EXPECT_TRUE(std::regex_match(pending->replyTag, std::regex("[0-9a-f]{20}")));
    EXPECT_TRUE(std::regex_match(pending->id, std::regex("[0-9a-f]{32}")));
    // Kept in the order of the cases, since the results are matched to them by index.
    events.push_back(pending->eventJSON);
  }
  // A damaged signature shows that the checker refuses what it should.
  std::string damaged = events[0];
  // Seven characters lead up to the first signature digit. Swapping it for another hex digit keeps
  // the length and alphabet right, so the signature itself is what fails.
  const auto sigAt = damaged.find("\"sig\":\"") + 7;
  damaged[sigAt] = damaged[sigAt] == '0' ? '1' : '0';
  events.push_back(damaged);

  const auto lines = test::nodeLines("nostr-event.mjs", events);
  ASSERT_EQ(lines.size(), events.size());
  // Runs over the cases and not the events: the damaged event is one more at the end and has its
  // own check after the loop.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(lines[i].size(), 3u);
    EXPECT_EQ(lines[i][0], "1") << "signature of case " << i;
    EXPECT_EQ(lines[i][1], "1") << "id of case " << i;
    EXPECT_GE(std::stoi(lines[i][2]), cases[i].powBits) << "proof of work of case " << i;
  }
  EXPECT_EQ(lines.back()[0], "0");
}

// Content and tag that need escaping (quotes, backslashes, control characters, text that looks like
// the event's own members) give an event that parses back to them and that nostr-tools accepts.
TEST(NostrInboxSeal, EventTextHoldsContentThatNeedsEscaping) {
  const std::string contents[] = {
      R"(say "hi")",
      R"(back\slash\)",
      "\"],[\"nonce\",\"1\",\"8\"]],\"content\":\"",
      "line\nfeed\ttab\x01\x1f end",
      "é日本 \xF0\x9F\x90\xA6 \xE2\x80\xA8",
      "",
  };
  std::vector<std::string> events;
  for (const auto& content : contents) {
    // Goes straight to signedEvent because seal puts base64 in the content, which never needs
    // escaping.
    const std::string event = NostrInbox::signedEvent(NostrInbox::requestKind, R"(ta"g\)", content, 1773532799, 8, 1);
    const auto doc = parsed(event);
    EXPECT_EQ(doc["content"], content) << event;
    EXPECT_EQ(doc["tags"][0][1], R"(ta"g\)") << event;
    EXPECT_EQ(doc["tags"][1][2], "8") << event;
    std::vector<std::string> members;
    for (auto it = doc.begin(); it != doc.end(); ++it) members.push_back(it.key());
    // Text that broke out of its string could add members; the count must stay at id, pubkey,
    // created_at, kind, tags, content and sig.
    EXPECT_EQ(members.size(), 7u);
    EXPECT_EQ(event.rfind(R"({"id":")", 0), 0u) << event;
    // Order is checked on the text, since a parsed object need not keep it. Quotes inside the
    // content are written with a backslash, so these searches cannot hit the content that imitates
    // members.
    EXPECT_LT(event.find(R"(,"content":)"), event.find(R"(,"sig":")")) << event;
    events.push_back(event);
  }
  const auto lines = test::nodeLines("nostr-event.mjs", events);
  ASSERT_EQ(lines.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 3u);
    EXPECT_EQ(lines[i][0], "1") << "signature of " << events[i];
    EXPECT_EQ(lines[i][1], "1") << "id of " << events[i];
    EXPECT_GE(std::stoi(lines[i][2]), 8) << "proof of work of " << events[i];
  }
}

TEST(NostrInboxSeal, RefusesWhatCannotTravel) {
  // 16400 bytes exceed even the largest bucket of 16384, before the length and the other members
  // are added.
  NostrInbox::Request tooBig{"POST", "/v1/devices", {}, Bytes(16400, 'a')};
  EXPECT_EQ(failureOf([&] { NostrInbox::seal(tooBig, NostrInbox::publicSeed(), kNow, lowDifficulty()); }),
            "tooLarge");

  // A caller that goes away stops the proof-of-work search: a difficulty never reached ends at once.
  std::stop_source stop;
  stop.request_stop();
  NostrInbox::SealOptions hopeless;
  hopeless.powBits = 200;
  hopeless.stop = stop.get_token();
  NostrInbox::Request request{"GET", "/v1/fleet", {}, std::nullopt};
  EXPECT_EQ(failureOf([&] { NostrInbox::seal(request, NostrInbox::publicSeed(), kNow, hopeless); }),
            "noAnswer: cancelled");
}

// The whole sealed exchange against the independent service under Node: it opens our request with
// its private keys and answers it; each damage to its answer has its own refusal.
TEST(NostrInboxSeal, IndependentServiceOpensOurRequestAndWeOpenItsAnswers) {
  // Chosen to show what is carried: of six headers only Accept-Language and Authorization reach
  // the service, the others being dropped whatever their letter case, while the method travels as
  // written.
  NostrInbox::Request request{"post",
                              "/v1/devices?x=1",
                              {{"Content-Type", "application/json"},
                               {"HOST", "api.wren.test"},
                               {"X-Wren-Pad", "xxxx"},
                               {"accept", "*/*"},
                               {"Authorization", "Bearer t0k"},
                               {"Accept-Language", "de-DE"}},
                              toBytes(R"({"pubkey":"é"})")};
  const Bytes inboxKey = NostrInbox::publicSeed();
  const auto pending = NostrInbox::seal(request, inboxKey, kNow, lowDifficulty());
  const std::string body = R"({"ok":true,"n":12})";
  // Each mode asks the service for one answer: "z" and "b" must open, the other six must be
  // refused. "z" stays first because the last check uses lines[1].
  const std::vector<std::string> modes{"z", "b", "edbad", "mlbad", "otherkey", "otherid", "short", "v2"};
  std::vector<std::string> args{serviceKeys(), hex::encode(inboxKey), pending->eventJSON, "201", body};
  args.insert(args.end(), modes.begin(), modes.end());
  const auto lines = test::nodeLines("inbox-service.mjs", args);
  ASSERT_EQ(lines.size(), 1 + modes.size());

  ASSERT_EQ(lines[0].size(), 4u);
  const std::string inner = asString(base64::decode(lines[0][1]).value());
  // The body travels as a string inside the JSON, so its quotes are escaped while é stays as it
  // is. Members are in alphabetical order, and the absent headers were left out by seal.
  EXPECT_EQ(inner, R"({"b":"{\"pubkey\":\"é\"}","h":{"Accept-Language":"de-DE","Authorization":"Bearer t0k"},"id":")" +
                       pending->id + R"(","m":"post","p":"/v1/devices?x=1","ts":1773532799,"v":1})");
  EXPECT_EQ(lines[0][2], "1") << "the service's own day tag matches the event's";
  EXPECT_EQ(lines[0][3], pending->replyTag);

  // A new failing mode needs an entry here, or refusals.at throws in the loop below.
  const std::map<std::string, std::string> refusals{
      {"edbad", "badAnswer: Ed25519 signature refused"},
      {"mlbad", "badAnswer: ML-DSA-65 signature refused"},
      {"otherkey", "badAnswer: answer not for this request"},
      {"otherid", "badAnswer: answer for another request"},
      {"short", "badAnswer: bad answer"},
      {"v2", "badAnswer: bad answer"},
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 2u);
    const std::string& mode = lines[i][0];
    const std::string& content = lines[i][1];
    if (mode == "z" || mode == "b") {
      const auto answer = NostrInbox::open(content, *pending);
      EXPECT_EQ(answer.status, 201) << mode;
      EXPECT_EQ(asString(answer.body), body) << mode;
    } else {
      EXPECT_EQ(failureOf([&] { NostrInbox::open(content, *pending); }), refusals.at(mode)) << mode;
    }
  }
  // An answer for this request does not open for another one.
  const auto other = NostrInbox::seal(request, inboxKey, kNow, lowDifficulty());
  // The same request at the same time still gives a Pending of its own. The "z" answer opened with
  // the first one and must fail with this one, for whatever reason.
  EXPECT_NE(failureOf([&] { NostrInbox::open(lines[1][1], *other); }), "no failure");
}

TEST(NostrInboxSeal, BodyThatIsNotTextTravelsEmpty) {
  // No body at all, a lead byte without its continuation byte, and an encoded surrogate half,
  // which UTF-8 forbids.
  for (const std::optional<Bytes>& body : {std::optional<Bytes>{}, std::optional<Bytes>{Bytes{0xc3, 0x28}},
                                           std::optional<Bytes>{Bytes{0xed, 0xa0, 0x80}}}) {
    const auto pending = NostrInbox::seal({"GET", "/v1/fleet", {}, body}, NostrInbox::publicSeed(), kNow, lowDifficulty());
    // No modes are passed, so the service returns just the line about the opened request.
    const auto lines = test::nodeLines("inbox-service.mjs", {serviceKeys(), hex::encode(NostrInbox::publicSeed()),
                                                             pending->eventJSON, "200", "x"});
    ASSERT_EQ(lines.size(), 1u);
    const auto inner = parsed(asString(base64::decode(lines[0][1]).value()));
    EXPECT_EQ(inner["b"], "");
  }
}

}  // namespace
}  // namespace nostrInboxSealTest
}  // namespace wren
