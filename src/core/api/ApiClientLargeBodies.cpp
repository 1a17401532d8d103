// Large bodies in pieces: a few calls whose bodies can be large are sent as small numbered pieces,
// then one finishing request asks the service to run the call on the reassembled body. A censor
// that cuts long requests lets the small ones through; a service that does not offer this answers
// the finishing request 404 or 503 and the caller sends the body whole.

#include "core/api/ApiClient.h"

#include "core/api/ApiOperations_p.h"
#include "core/records/JSONValue.h"
#include "platform/random/Random.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace wren {

namespace {

namespace asio = boost::asio;

// The calls whose bodies may go in pieces (exact paths, no query).
constexpr std::array<std::string_view, 7> pieceTargets{
    "/v1/sessions/google", "/v1/sessions/apple", "/v1/sessions/email/verify", "/v1/sessions/tv/redeem",
    "/v1/devices",         "/v1/devices/batch",  "/v1/devices/rotate",
};
// Bodies up to this size go whole.
constexpr std::size_t wholeLimit = 3000;
constexpr std::size_t pieceSize = 2000;
constexpr std::size_t uploadIdBytes = 24;
constexpr std::string_view piecesPrefix = "/v1/pieces/";

// One piece over one road: delivered only when the walk answers exactly 200. A piece that fails in
// any way only says that this road's upload is lost, so nothing is thrown.
asio::awaitable<bool> deliverPiece(ApiClient& client, ApiClient::Road road, std::string path, Bytes piece) {
  try {
    auto walking = client.walk({ApiClient::retarget(road, path)}, "POST", path, std::move(piece), false, std::nullopt);
    auto result = co_await std::move(walking);
    co_return result.kind == ApiClient::WalkResult::Kind::answered && result.reply.status == 200;
  } catch (...) {
    co_return false;
  }
}

// Every piece over `road` at once; true only when every one was delivered. Waits for all of them,
// also when the caller is cancelled (the cancellation reaches each piece's walk).
asio::awaitable<bool> deliverAll(ApiClient& client, const ApiClient::Road& road, const std::string& id,
                                 const std::vector<Bytes>& pieces) {
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<bool>>(), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(pieces.size());
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    std::string path = std::string(piecesPrefix) + id + "/" + std::to_string(n);
    ops.push_back(asio::co_spawn(ex, deliverPiece(client, road, std::move(path), pieces[n]), asio::deferred));
  }
  auto [order, errors, delivered] = co_await asio::experimental::make_parallel_group(std::move(ops))
                                        .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  for (std::size_t i = 0; i < delivered.size(); ++i) {
    if (errors[i] || !delivered[i]) co_return false;
  }
  co_return true;
}

}  // namespace

bool ApiClient::piecesWanted(std::string_view method, std::string_view path, std::size_t size) const {
  if (method != "POST" || size <= wholeLimit) return false;
  if (std::find(pieceTargets.begin(), pieceTargets.end(), path) == pieceTargets.end()) return false;
  // Pieces help only where a relay carries the request: a warm direct or edge road already takes
  // large bodies.
  const std::string warm = warmRoadKey(env_.clock.wallNow()).value_or(std::string());
  return !warm.starts_with("base:") && !warm.starts_with("edge:");
}

boost::asio::awaitable<std::optional<RoadReply>> ApiClient::walkPieces(std::vector<Road> roads, std::string path,
                                                                       Bytes body, bool authenticated,
                                                                       std::optional<std::string> bearer) {
  std::vector<Bytes> pieces;
  for (std::size_t at = 0; at < body.size(); at += pieceSize) {
    auto end = body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), at + pieceSize));
    pieces.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(at), end);
  }
  Bytes finishing;
  try {
    JSONValue::Object members{{"n", JSONValue(pieces.size())}, {"sha256", JSONValue(sha256Hex(body))},
                              {"to", JSONValue(path)}};
    finishing = apiops::encodeBody(members);
  } catch (const std::exception&) {
    co_return std::nullopt;  // a path that is no valid UTF-8 cannot be named in JSON
  }

  for (const auto& road : roads) {
    if (road.kind == Road::Kind::edge) continue;
    std::string id;
    try {
      id = base64::encodeUrl(env_.random.bytes(uploadIdBytes));
    } catch (const std::exception&) {
      co_return std::nullopt;
    }
    auto sending = deliverAll(*this, road, id, pieces);
    const bool delivered = co_await std::move(sending);
    // Each piece swallowed its own error; a cancelled caller must not go on to the next road.
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
    if (!delivered) continue;

    const std::string finishPath = std::string(piecesPrefix) + id + "/send";
    // Signed as the target call: the service checks the token and the proof against the call it
    // runs, not against the finishing request that carries it.
    SignedAs signedAs{path, body};
    auto finishing_walk = walk({retarget(road, finishPath)}, "POST", finishPath, finishing, authenticated, bearer,
                               std::move(signedAs));
    WalkResult finished = co_await std::move(finishing_walk);
    if (finished.kind != WalkResult::Kind::answered) continue;
    if (finished.reply.status == 404 || finished.reply.status == 503) co_return std::nullopt;
    co_return std::move(finished.reply);
  }
  co_return std::nullopt;
}

std::string ApiClient::sha256Hex(ByteView data) { return hex::encode(digest::sha256(data)); }

ApiClient::Road ApiClient::retarget(const Road& road, std::string_view path) {
  if (road.kind != Road::Kind::base) return road;
  std::string_view pathPart = path;
  std::optional<std::string_view> query;
  if (auto q = path.find('?'); q != std::string_view::npos) {
    pathPart = path.substr(0, q);
    if (q + 1 < path.size()) query = path.substr(q + 1);
  }
  auto parsed = boost::urls::parse_uri(road.url);
  if (!parsed) return road;
  try {
    boost::urls::url u(*parsed);
    u.set_encoded_path(pathPart);
    if (query) {
      u.set_encoded_query(*query);
    } else {
      u.remove_query();
    }
    return Road::base(std::string(u.buffer()), road.backup);
  } catch (const std::exception&) {
    return road;  // bad percent-escapes in the path form no URL
  }
}

}  // namespace wren
