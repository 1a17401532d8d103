/*
 * Checks how notes are requested from a relay, picked out of its messages, decrypted and chosen
 * between, without opening a socket. A group note is addressed by a GroupKey and sealed with
 * AES-GCM, while the public note is read as it stands. NostrMirror::place joins the two: it reads
 * the group note when it has a valid key and otherwise, or when that read is refused, the public
 * one. Its relay access is a Reader function, which lets the last case play the relay and record
 * what was asked.
 */
#include "core/nostr/NostrMirror.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/endpoints/BackupEndpoints.h"
#include "platform/crypto/AesGcm.h"
#include "platform/crypto/CryptoError.h"
#include "platform/deploy/Deployment.h"
#include "support/SeededRandom.h"

namespace wren {
namespace nostrMirrorTest {
namespace {

namespace asio = boost::asio;
const Deployment& unit() { return Deployment::compiled(); }
// Decodes to exactly 32 bytes, the length a valid group key needs. Together with kD it is the good
// half from which the invalid keys below are made.
const std::string kKey = base64::encode(Bytes(32, 7));
const std::string kD = "0123456789abcdef0123";

TEST(NostrMirror, GroupKeyValidity) {
  // The fields are k, d and an optional kind. A valid k is base64 of exactly 32 bytes, and a valid
  // d is exactly 20 lower-case hex digits, so digits alone pass while "A", "g", 19 or 21
  // characters fail.
  const std::pair<NostrMirror::GroupKey, bool> cases[] = {
      {{kKey, kD, std::nullopt}, true},
      {{kKey, "01234567890123456789", 40000}, true},
      {{base64::encode(Bytes(31, 7)), kD, {}}, false},
      {{base64::encode(Bytes(33, 7)), kD, {}}, false},
      {{"not base64", kD, {}}, false},
      {{kKey, kD.substr(1), {}}, false},
      {{kKey, kD + "0", {}}, false},
      {{kKey, "A123456789abcdef0123", {}}, false},
      {{kKey, "g123456789abcdef0123", {}}, false},
  };
  for (const auto& [key, valid] : cases) EXPECT_EQ(key.valid(), valid) << key.k << " " << key.d;
  // Without a kind of its own a group uses 37282, one above the public note's 37281.
  EXPECT_EQ((NostrMirror::GroupKey{kKey, kD, {}}).noteKind(), 37282);
  EXPECT_EQ((NostrMirror::GroupKey{kKey, kD, 40000}).noteKind(), 40000);
}

TEST(NostrMirror, GroupKeyJsonForm) {
  const NostrMirror::GroupKey withKind{kKey, kD, 40000}, without{kKey, kD, {}};
  // A missing kind is left out of the text, not written as null.
  EXPECT_EQ(json::encode(without), R"({"k":")" + kKey + R"(","d":"0123456789abcdef0123"})");
  for (const auto& key : {withKind, without}) EXPECT_EQ(json::decode<NostrMirror::GroupKey>(json::encode(key)), key);
  // Decoding is strict about form: d may not be missing, and a kind must be a number, not text.
  EXPECT_THROW(json::decode<NostrMirror::GroupKey>(R"({"k":"x"})"), json::Error);
  EXPECT_THROW(json::decode<NostrMirror::GroupKey>(R"({"k":"x","d":"y","kind":"1"})"), json::Error);
}

TEST(NostrMirror, RequestNamesTheAuthorKindAndTag) {
  test::SeededRandom random(7);
  const std::string text = NostrMirror::request(37282, kD, random, unit());
  json::Value v;
  json::parse(text, [&](const json::Value& parsed) { v = parsed; });
  ASSERT_TRUE(v.is_array());
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], "REQ");
  const std::string sub = v[1];
  // The letter s and six digits. The range 100000 to 999999 keeps the length constant without
  // leading zeros.
  ASSERT_EQ(sub.size(), 7u);
  EXPECT_EQ(sub[0], 's');
  const int n = std::stoi(sub.substr(1));
  EXPECT_GE(n, 100000);
  EXPECT_LE(n, 999999);
  // Inner braces around one element build an array of one. The comparison is by value, so the
  // order of the filter's members does not matter here.
  EXPECT_EQ(v[2], (json::Value{{"authors", {unit().nostrAuthor}}, {"kinds", {37282}}, {"#d", {kD}}, {"limit", 1}}));
  // The same generator is used again, and as it has moved on the subscription number differs.
  EXPECT_NE(NostrMirror::request(37282, kD, random, unit()), text) << "a new subscription each time";
}

TEST(NostrMirror, PicksOnlyTheServicesNote) {
  const std::string author = unit().nostrAuthor;
  // All parts are spliced in as raw text: kind and tags must be JSON already, and content must
  // hold nothing that needs escaping.
  auto event = [&](std::string pubkey, std::string kind, std::string content, std::string tags) {
    return R"(["EVENT","s1",{"pubkey":")" + pubkey + R"(","kind":)" + kind + R"(,"content":")" + content +
           R"(","tags":)" + tags + "}]";
  };
  const std::string dTag = R"([["d","sid-5l9l57p4"]])";
  // Here done means that the relay has nothing more to give, so it is set by EOSE and CLOSED.
  // Finding the note gives content and leaves done false, and a message to be skipped gives
  // neither.
  struct Case {
    const char* what;
    std::string message;
    std::optional<std::string> content;
    bool done;
  };
  const Case cases[] = {
      {"the note", event(author, "37281", "envelope", dTag), "envelope", false},
      {"d tag not first", event(author, "37281", "envelope", R"([["t"],["x","y"],["d","sid-5l9l57p4"]])"), "envelope",
       false},
      {"end of stored events", R"(["EOSE","s1"])", std::nullopt, true},
      {"closed", R"(["CLOSED","s1","error: no"])", std::nullopt, true},
      {"notice", R"(["NOTICE","hello"])", std::nullopt, false},
      {"another author", event(std::string(64, 'b'), "37281", "envelope", dTag), std::nullopt, false},
      {"another kind", event(author, "37282", "envelope", dTag), std::nullopt, false},
      {"empty content", event(author, "37281", "", dTag), std::nullopt, false},
      {"32769 characters", event(author, "37281", std::string(32769, 'a'), dTag), std::nullopt, false},
      {"another d", event(author, "37281", "envelope", R"([["d","sid-other"]])"), std::nullopt, false},
      {"a number among tags", event(author, "37281", "envelope", R"([["d","sid-5l9l57p4"],[1]])"), std::nullopt, false},
      {"not JSON", "[\"EVENT\"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto p = NostrMirror::pick(c.message, 37281, "sid-5l9l57p4", unit());
    EXPECT_EQ(p.content, c.content) << c.what;
    EXPECT_EQ(p.done, c.done) << c.what;
  }
  // 32768 characters are the most accepted; the table above refuses one more.
  EXPECT_EQ(NostrMirror::pick(event(author, "37281", std::string(32768, 'a'), dTag), 37281, "sid-5l9l57p4", unit())
                .content->size(),
            32768u);
}

TEST(NostrMirror, OpensGroupNotes) {
  const Bytes key(32, 9), nonce(12, 1);
  // Lays a note out as open expects it: the 12-byte nonce first, then the sealed bytes.
  auto note = [&](ByteView plain) {
    Bytes out = nonce;
    const Bytes sealed = AesGcm::seal(key, nonce, plain);
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
  };
  EXPECT_EQ(NostrMirror::open(key, base64::encode(note(asBytes("{\"v\":1}")))), "{\"v\":1}");

  // Separates the two ways to fail: Refused for a note of the wrong form, CryptoError for one
  // whose decryption fails.
  auto refusal = [&](const std::string& content) -> std::string {
    try {
      NostrMirror::open(key, content);
    } catch (const BackupEndpoints::Refused& r) {
      return r.reason;
    } catch (const CryptoError&) {
      return "cipher";
    }
    return "opened";
  };
  Bytes flipped = note(asBytes("{\"v\":1}"));
  // Index 14 lies behind the 12 nonce bytes, in the sealed part. GCM authenticates what it
  // decrypts, so one changed bit is enough to fail.
  flipped[14] ^= 1;
  // A 12-byte nonce and a 16-byte GCM tag make 28, so 27 bytes cannot be a note, not even an empty
  // one.
  EXPECT_EQ(refusal(base64::encode(Bytes(27, 0))), "bad group note");
  EXPECT_EQ(refusal("%%%"), "bad group note");
  EXPECT_EQ(refusal(base64::encode(flipped)), "cipher");
  // This one decrypts correctly, but 0xff 0xfe is not UTF-8, so it is refused after the cipher has
  // accepted it.
  EXPECT_EQ(refusal(base64::encode(note(Bytes{0xff, 0xfe}))), "bad group note");
}

TEST(NostrMirror, PlaceFallsBackToThePublicNote) {
  const Bytes key(32, 9), nonce(12, 1);
  Bytes sealed = nonce;
  const Bytes box = AesGcm::seal(key, nonce, asBytes("group envelope"));
  sealed.insert(sealed.end(), box.begin(), box.end());
  const NostrMirror::GroupKey group{base64::encode(key), kD, 40000};

  // kindsRead holds the kinds in the order they were asked for, which shows whether the group note
  // was tried and not just which text came back.
  struct Case {
    const char* what;
    std::optional<NostrMirror::GroupKey> group;
    bool groupNoteThere;
    std::string expected;
    std::vector<std::int64_t> kindsRead;
  };
  // A missing group note costs two reads, 40000 and then 37281. With no key, or one that is not
  // valid, the group note is never asked for.
  const Case cases[] = {
      {"group note", group, true, "group envelope", {40000}},
      {"group note missing", group, false, "public envelope", {40000, 37281}},
      {"no group key", std::nullopt, true, "public envelope", {37281}},
      {"invalid group key", NostrMirror::GroupKey{"short", kD, {}}, true, "public envelope", {37281}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> kinds;
    // The arguments are taken by value because a coroutine's frame must own them while it is
    // suspended. The captured locals are references, which hold because io.run below finishes
    // before they leave scope.
    NostrMirror::Reader read = [&](std::string host, std::int64_t kind, std::string d) -> asio::awaitable<std::string> {
      EXPECT_EQ(host, "board1.relays.test");
      kinds.push_back(kind);
      if (kind == NostrMirror::publicKind && d == NostrMirror::publicTag) co_return "public envelope";
      if (c.groupNoteThere && d == kD) co_return base64::encode(sealed);
      // A refusal is how a reader reports that a note is not there; place must take it as a reason
      // to try the public note.
      throw BackupEndpoints::Refused("relay has no sign");
    };
    // A fresh context for each case, because one that has run out of work stops and would need a
    // restart.
    asio::io_context io;
    std::string got;
    // An exception that escapes place becomes "failed", which matches no expected text, so it
    // shows up as a mismatch.
    asio::co_spawn(io, NostrMirror::place("board1.relays.test", c.group, read), [&](std::exception_ptr e, std::string s) {
      got = e ? "failed" : s;
    });
    io.run();
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(kinds, c.kindsRead) << c.what;
  }
}

}  // namespace
}  // namespace nostrMirrorTest
}  // namespace wren
