// Large bodies in pieces: which requests go in pieces, how a road is aimed at a piece's path, and the
// upload itself over scripted roads in virtual time: the pieces at once, the finishing request signed
// as the call it runs, its answers, and the whole body sent after all when the service says no.

#include "core/keys/RequestProof.h"
#include "platform/crypto/P256SigningKey.h"

#include "support/core/ApiClientRig.h"
#include "support/core/FakeRoad.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/system/system_error.hpp>

#include <regex>

namespace wren {
namespace apiClientLargeBodyTest {
namespace {

using namespace std::chrono_literals;
using Road = ApiClient::Road;
using Key = Keychain::Key;

// One request as a road got it.
struct Sent {
  std::string key;  // the road's key
  std::string url;  // a base road's URL
  RoadRequest request;
  // Monotonic virtual time at which the road got the request. Equal times show requests sent
  // together, a later time one that waited for others.
  Clock::MonoTime at;
};

// Scripted roads: each request answers after 10 ms with the status `status` gives it; a negative
// status fails the road as its transport would.
struct Script {
  std::vector<Sent> sent;
  std::function<int(const Road&, const RoadRequest&)> status = [](const Road&, const RoadRequest&) { return 200; };
};

// Records the request before its status is chosen, so a request that then fails still counts in
// the log. The reply's body repeats the request's path, which lets a test tell which of several
// requests a reply belongs to.
test::FakeRoad::Step scripted(Script& s, Clock& clock, const Road& road, const RoadRequest& request) {
  s.sent.push_back({road.key(), road.url, request, clock.monoNow()});
  const int status = s.status(road, request);
  if (status < 0) return test::FakeRoad::fail(RoadFailure(RoadFailure::Kind::connect, "scripted", 0, "refused"), 10ms);
  RoadReply reply;
  reply.status = status;
  reply.body = toBytes("{\"to\":\"" + request.path + "\"}");
  return {10ms, std::move(reply)};
}

// A client whose plan is the base road alone (one port, remembered, so no probe runs) over scripted
// roads, with its own pipeline.
struct PiecesRig {
  // Passes the address of the clock pointer while it is still null, because the clock lives in the
  // rig being built. The body fills it in before a test can open a road. The script must be
  // declared before the rig, whose initializer copies it.
  PiecesRig() : script(std::make_shared<Script>()), rig(config(), false, seams(script, &clock)) {
    clock = &rig.clock;
    rig.client->setPipeline(nullptr);
    rig.put(Key::apiPort, "443");
    rig.put(Key::accessToken, "tok");
  }
  static ApiClient::Config config() {
    auto c = test::ApiClientRig::testConfig();
    c.fallbackPorts = {};
    c.relaySeeds = {};
    c.edgesEnabled = false;
    c.roadsEnabled = false;
    return c;
  }
  static ApiClient::Seams seams(std::shared_ptr<Script> s, Clock** clock) {
    ApiClient::Seams seams;
    // Here Road is the description of a road, while wren::Road is the open transport made from it.
    // The description is copied into the inner lambda because the parameter is a reference that
    // need not outlive this call; the clock pointer is followed now, when it is set.
    seams.openRoad = [s, clock](const Road& road) -> std::shared_ptr<wren::Road> {
      Clock& c = **clock;
      return std::make_shared<test::FakeRoad>(road.key(), c, [s, &c, road](const RoadRequest& request) {
        return scripted(*s, c, road, request);
      });
    };
    return seams;
  }

  // Runs the upload alone over the roads given, without the client's own plan or the test of
  // whether pieces are wanted. Nothing in the result means that no road and no finishing answer
  // gave a reply.
  std::optional<RoadReply> pieces(std::vector<Road> roads, std::string path, const Bytes& body,
                                  bool authenticated = true) {
    return rig.run(rig.client->walkPieces(std::move(roads), std::move(path), body, authenticated, std::nullopt));
  }
  // Runs the whole call, including the choice between pieces and a whole body and the fallback
  // from one to the other.
  RoadReply perform(std::string path, const Bytes& body) {
    ApiCall call{"POST", std::move(path), body, true, std::nullopt};
    return rig.run(rig.client->performOwn(std::move(call)));
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& s : script->sent) out.push_back(s.request.path);
    return out;
  }

  Clock* clock = nullptr;
  std::shared_ptr<Script> script;
  test::ApiClientRig rig;
};

// A repeating alphabet whose period of 26 does not divide the piece size. Byte 2000 is 'a' + 2000
// % 26 = 'a' + 24 = 'y', so a second piece starts differently from the first, and swapped or
// repeated pieces show up when they are joined.
Bytes bodyOf(std::size_t size) {
  Bytes body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>('a' + i % 26);
  return body;
}

// The upload identifier of a piece or finishing path, or nothing when the path is neither.
std::optional<std::string> uploadOf(const std::string& path) {
  // The whole path has to match, so a query or a further segment yields nothing. It is static
  // because building a regex costs far more than using it.
  static const std::regex form("/v1/pieces/([A-Za-z0-9_-]{32})/([0-9]+|send)");
  std::smatch m;
  if (!std::regex_match(path, m, form)) return std::nullopt;
  return m[1].str();
}

// A finishing path has an upload identifier too, so its ending must be ruled out; the target's own
// path has none.
bool isPiece(const RoadRequest& r) { return uploadOf(r.path) && !r.path.ends_with("/send"); }

// The limit lies between 3000 and 3001 bytes, and the path must equal a target exactly, so a query
// rules it out. A warm base or edge road keeps the body whole, while a warm relay does not.
TEST(ApiClientPieces, OnlyLargePostsToTheTargetsWithoutAWarmDirectOrEdgeRoad) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::size_t size;
    std::optional<std::string> warm;
    bool wanted;
  };
  const Case cases[] = {
      {"3000 bytes go whole", "POST", "/v1/devices", 3000, {}, false},
      {"3001 bytes go in pieces", "POST", "/v1/devices", 3001, {}, true},
      {"every target", "POST", "/v1/sessions/tv/redeem", 9000, {}, true},
      {"a GET", "GET", "/v1/devices", 9000, {}, false},
      {"a path outside the targets", "POST", "/v1/devices/replace", 9000, {}, false},
      {"a target with a query", "POST", "/v1/devices?x=1", 9000, {}, false},
      {"a warm base road", "POST", "/v1/devices", 9000, "base:api.wren.test:443", false},
      {"a warm edge road", "POST", "/v1/devices", 9000, "edge:wren-edge.apps-a.test", false},
      {"a warm relay road", "POST", "/v1/devices", 9000, "relay:203.0.113.10:443", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ApiClientRig rig;
    // Marked warm at the rig's present time, so the road counts as fresh when the question is
    // asked in the next line.
    if (c.warm) rig.client->setWarmRoad(c.warm, rig.clock.wallNow());
    EXPECT_EQ(rig.client->piecesWanted(c.method, c.path, c.size), c.wanted);
  }
}

// A base road has the request's path inside its URL, so it must be rewritten for each piece or the
// piece would go to the old address. Scheme, host, port and backup flag stay, path and query are
// replaced. Relays and edges come back unchanged, as does a URL that cannot be parsed.
TEST(ApiClientPieces, RetargetAimsABaseRoadAtAnotherPathAndLeavesTheOthers) {
  struct Case {
    const char* name;
    Road road;
    const char* path;
    Road expected;
  };
  const Case cases[] = {
      {"port and backup flag kept", Road::base("https://api2.wren.test:8443/v1/devices", true), "/v1/pieces/AbC_-9/0",
       Road::base("https://api2.wren.test:8443/v1/pieces/AbC_-9/0", true)},
      {"the old query goes", Road::base("https://api.wren.test/v1/fleet?cc=DE"), "/v1/pieces/x/send",
       Road::base("https://api.wren.test/v1/pieces/x/send")},
      {"a new query comes", Road::base("https://api.wren.test/v1/devices"), "/v1/status?platform=linux",
       Road::base("https://api.wren.test/v1/status?platform=linux")},
      {"a relay carries its path apart", Road::relay("203.0.113.10", 443), "/v1/pieces/x/0",
       Road::relay("203.0.113.10", 443)},
      {"an edge carries its path apart", Road::edge("wren-edge.apps-a.test"), "/v1/pieces/x/0",
       Road::edge("wren-edge.apps-a.test")},
      {"a URL that does not parse", Road::base("not a url"), "/v1/pieces/x/0", Road::base("not a url")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiClient::retarget(c.road, c.path), c.expected);
  }
}

// Empty input has a digest like any other, and the hex is lower case, the form that the finishing
// request carries.
TEST(ApiClientPieces, Sha256HexOfPublishedVectors) {
  EXPECT_EQ(ApiClient::sha256Hex(ByteView{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ApiClient::sha256Hex(asBytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Pieces hold 2000 bytes and the last takes the rest: 3001 gives 2000 and 1001, 4000 gives two
// full pieces with no empty third, and 4001 leaves a last piece of a single byte.
TEST(ApiClientPieces, ALargeBodyGoesInPiecesAtOnceThenTheFinishingRequestAndAtTheLimitWhole) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> pieces;  // their sizes; none: the body goes whole
  };
  const Case cases[] = {{3000, {}}, {3001, {2000, 1001}}, {4000, {2000, 2000}}, {4001, {2000, 2000, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    PiecesRig rig;
    const Bytes body = bodyOf(c.size);
    RoadReply reply = rig.perform("/v1/devices", body);
    const auto& sent = rig.script->sent;
    if (c.pieces.empty()) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].request.path, "/v1/devices");
      EXPECT_EQ(sent[0].request.body, body);
      continue;
    }
    // One request for each piece and one to finish. A whole body sent in addition would make the
    // count too high.
    ASSERT_EQ(sent.size(), c.pieces.size() + 1);
    // The identifier is taken from the finishing request and then expected in every piece, which
    // ties them all to one upload.
    const auto id = uploadOf(sent.back().request.path);
    ASSERT_TRUE(id);
    Bytes joined;
    for (std::size_t n = 0; n < c.pieces.size(); ++n) {
      const auto& piece = sent[n].request;
      EXPECT_EQ(piece.path, "/v1/pieces/" + *id + "/" + std::to_string(n));
      EXPECT_EQ(sent[n].url, "https://api.wren.test" + piece.path);
      EXPECT_EQ(sent[n].at, sent[0].at) << "all pieces at once";
      ASSERT_TRUE(piece.body);
      EXPECT_EQ(piece.body->size(), c.pieces[n]);
      joined.insert(joined.end(), piece.body->begin(), piece.body->end());
    }
    EXPECT_EQ(joined, body);
    const auto& finishing = sent.back();
    EXPECT_EQ(finishing.request.path, "/v1/pieces/" + *id + "/send");
    EXPECT_EQ(finishing.request.method, "POST");
    EXPECT_GT(finishing.at, sent[0].at) << "after the pieces were answered";
    // Compared as exact text, so the order of the keys and the absence of spaces count too. For
    // 4001 bytes it begins with {"n":3 and the digest is that of the whole body, not of a piece.
    EXPECT_EQ(asString(finishing.request.body.value_or(Bytes{})),
              R"({"n":)" + std::to_string(c.pieces.size()) + R"(,"sha256":")" + ApiClient::sha256Hex(body) +
                  R"(","to":"/v1/devices"})");
    EXPECT_EQ(asString(reply.body), R"({"to":")" + finishing.request.path + R"("})") << "the finishing reply";
  }
}

// The service runs the target call on the strength of the finishing request, so that request has
// to carry the target's proof, and its token where the call is authenticated. The pieces carry
// neither.
TEST(ApiClientPieces, TheFinishingRequestIsSignedAsTheTargetCallAndThePiecesAreNot) {
  struct Case {
    const char* path;
    bool authenticated;
  };
  for (const auto& c : {Case{"/v1/devices", true}, Case{"/v1/sessions/tv/redeem", false}}) {
    SCOPED_TRACE(c.path);
    PiecesRig rig;
    const Bytes body = bodyOf(3001);
    // The path in this road's URL is arbitrary, since the upload aims the road at its own paths.
    ASSERT_TRUE(rig.pieces({Road::base("https://api.wren.test/v1/x")}, c.path, body, c.authenticated));
    const auto& sent = rig.script->sent;
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t n = 0; n < 2; ++n) {
      const auto& h = sent[n].request.headers;
      EXPECT_FALSE(h.contains("Authorization"));
      EXPECT_FALSE(h.contains("X-Wren-Proof-Signature"));
    }
    const auto& h = sent[2].request.headers;
    if (c.authenticated) {
      // Looks before reading, because at() throws on a missing header and would hide the
      // comparison that failed.
      EXPECT_EQ(h.count("Authorization") ? h.at("Authorization") : "", "Bearer tok");
    } else {
      // A call without sign-in still gets a proof signature, just no token.
      EXPECT_FALSE(h.contains("Authorization"));
    }
    ASSERT_TRUE(h.contains("X-Wren-Proof-Signature"));
    const auto signature = base64::decodeUrl(h.at("X-Wren-Proof-Signature"));
    ASSERT_TRUE(signature);
    // Checks the signature against the target's path and the full 3001 bytes, though the request
    // itself goes to the "/send" path with a short JSON body. A proof made over what is literally
    // sent would fail here.
    EXPECT_TRUE(P256SigningKey::verify(
        RequestProof::publicKeyDER(rig.rig.keychain),
        RequestProof::canonical("POST", c.path, body, h.at("X-Wren-Proof-Time"), h.at("X-Wren-Proof-Nonce")),
        *signature))
        << "the proof covers the target's path and whole body";
  }
}

// 404 and 503 mean that the service will not finish the upload, so there is no reply and the
// caller may send the body whole. Other answers, errors such as 400 and 500 included, are the
// outcome of the call and go up as they are.
TEST(ApiClientPieces, FinishingAnswersOtherThan404And503AreTheReply) {
  struct Case {
    int status;
    bool reply;
  };
  for (const auto& c : {Case{200, true}, Case{400, true}, Case{500, true}, Case{404, false}, Case{503, false}}) {
    SCOPED_TRACE(c.status);
    PiecesRig rig;
    rig.script->status = [&](const Road&, const RoadRequest& r) { return r.path.ends_with("/send") ? c.status : 200; };
    // The second relay is there to be left alone: trying it as well would raise the count from 3
    // requests to 6.
    auto reply = rig.pieces({Road::relay("203.0.113.10", 443), Road::relay("203.0.113.11", 443)}, "/v1/devices",
                            bodyOf(3001));
    EXPECT_EQ(reply.has_value(), c.reply);
    if (reply) {
      EXPECT_EQ(reply->status, c.status);
    }
    EXPECT_EQ(rig.script->sent.size(), 3u) << "no second road after a finishing answer";
  }
}

// Even the success codes 201 and 204 do not count as a piece taken. The piece with index 1 fails
// on the relay, the edge is passed over, and the base road gets both pieces again plus the finish:
// 2 + 3 = 5 requests.
TEST(ApiClientPieces, APieceNotTakenWithExactly200AbandonsTheRoadAndTheNextStartsAfresh) {
  struct Case {
    const char* name;
    int status;
  };
  for (const auto& c : {Case{"201", 201}, Case{"204", 204}, Case{"a failed road", -1}}) {
    SCOPED_TRACE(c.name);
    PiecesRig rig;
    const Road first = Road::relay("203.0.113.10", 443);
    rig.script->status = [&](const Road& road, const RoadRequest& r) {
      return road == first && r.path.ends_with("/1") ? c.status : 200;
    };
    auto reply = rig.pieces({first, Road::edge("wren-edge.apps-a.test"), Road::base("https://api.wren.test/v1/x")},
                            "/v1/devices", bodyOf(3001));
    ASSERT_TRUE(reply);
    const auto& sent = rig.script->sent;
    ASSERT_EQ(sent.size(), 5u) << "two pieces on the relay, then two pieces and the finish on the base";
    EXPECT_EQ(sent[0].key, first.key());
    EXPECT_EQ(sent[1].key, first.key());
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(sent[i].key, "base:api.wren.test:443") << "the edge is skipped";
    // The piece that the relay did deliver is not built upon. A new identifier keeps the parts of
    // the abandoned upload apart from the new one.
    EXPECT_NE(uploadOf(sent[0].request.path), uploadOf(sent[2].request.path)) << "a new upload on the next road";
    EXPECT_EQ(uploadOf(sent[2].request.path), uploadOf(sent[4].request.path));
  }
}

TEST(ApiClientPieces, NothingWithoutARoadThatTakesThePieces) {
  PiecesRig rig;
  EXPECT_FALSE(rig.pieces({}, "/v1/devices", bodyOf(3001)));
  EXPECT_FALSE(rig.pieces({Road::edge("wren-edge.apps-a.test"), Road::edge("wren-edge.apps-b.test")}, "/v1/devices",
                          bodyOf(3001)));
  EXPECT_TRUE(rig.script->sent.empty()) << "edges never carry pieces";

  // Here the finishing request breaks in transport and gets no answer, unlike a 404. The upload
  // therefore starts over on the second relay: two roads with three requests each make 6, as the
  // calls above sent none.
  rig.script->status = [](const Road&, const RoadRequest& r) { return r.path.ends_with("/send") ? -1 : 200; };
  EXPECT_FALSE(rig.pieces({Road::relay("203.0.113.10", 443), Road::relay("203.0.113.11", 443)}, "/v1/devices",
                          bodyOf(3001)));
  EXPECT_EQ(rig.script->sent.size(), 6u) << "a finishing request that failed leads to the next road";
}

// A cancelled wait must not look like a road that failed, for that would start the upload again on
// the second relay after the caller has gone.
TEST(ApiClientPieces, ACancelledCallerEndsTheUploadWithoutTryingTheNextRoad) {
  PiecesRig rig;
  rig.script->status = [](const Road&, const RoadRequest&) { return 200; };
  boost::asio::cancellation_signal cancel;
  bool done = false;
  std::exception_ptr error;
  // Spawned by hand and not through the rig, because the completion handler has to be bound to the
  // slot of a signal that the test can fire.
  boost::asio::co_spawn(
      rig.rig.client->executor(),
      rig.rig.client->walkPieces({Road::relay("203.0.113.10", 443), Road::relay("203.0.113.11", 443)}, "/v1/devices",
                                 bodyOf(3001), true, std::nullopt),
      boost::asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, std::optional<RoadReply>) {
        done = true;
        error = e;
      }));
  // Runs what is ready without moving virtual time. Both pieces are out, and their answers, due
  // after 10 ms, are still pending when the signal comes.
  rig.rig.settle();
  ASSERT_EQ(rig.script->sent.size(), 2u) << "both pieces on their way";
  cancel.emit(boost::asio::cancellation_type::terminal);
  ASSERT_TRUE(rig.rig.driveUntil([&] { return done; }));
  ASSERT_TRUE(error);
  // The cancellation reaches the caller as an exception and not as an empty result, which would
  // read as "send the body whole".
  EXPECT_THROW(std::rethrow_exception(error), boost::system::system_error);
  EXPECT_EQ(rig.script->sent.size(), 2u) << "no finishing request, no second road";
}

// The token that the rig stored is taken away again. Pieces need no token, so they still go; the
// lack shows when the finishing headers are built, and it is thrown because another road could not
// cure it.
TEST(ApiClientPieces, AHeaderFailureOfTheFinishingRequestIsThrown) {
  PiecesRig rig;
  rig.rig.put(Key::accessToken, std::nullopt);
  try {
    rig.pieces({Road::relay("203.0.113.10", 443)}, "/v1/devices", bodyOf(3001));
    FAIL() << "no access token to sign the target call with";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code, "unauthorized");
  }
  ASSERT_EQ(rig.script->sent.size(), 2u) << "the pieces went, the finishing request did not";
  EXPECT_TRUE(isPiece(rig.script->sent[0].request));
}

TEST(ApiClientPieces, WhenTheServiceSaysNoTheWholeBodyGoesOnceOverTheSameRoad) {
  PiecesRig rig;
  // Three different statuses for three kinds of request, so the 201 checked below can come only
  // from the whole body.
  rig.script->status = [](const Road&, const RoadRequest& r) {
    return r.path.ends_with("/send") ? 404 : isPiece(r) ? 200 : 201;
  };
  const Bytes body = bodyOf(3001);
  RoadReply reply = rig.perform("/v1/devices", body);
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(asString(reply.body), R"({"to":"/v1/devices"})");
  const auto& sent = rig.script->sent;
  // Two pieces, the refused finish and one whole body: 2 + 1 + 1 = 4. The last goes to the
  // target's own URL with its own token, as if no pieces had been tried.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3].request.path, "/v1/devices");
  EXPECT_EQ(sent[3].url, "https://api.wren.test/v1/devices");
  EXPECT_EQ(sent[3].request.body, body);
  EXPECT_EQ(sent[3].request.headers.at("Authorization"), "Bearer tok");
}

}  // namespace
}  // namespace apiClientLargeBodyTest
}  // namespace wren
