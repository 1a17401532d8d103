// Backup roads from signed endpoint lists: the accepted list kept in the keychain (and verified again
// before each use, with a memo that saves the work while the stored text is unchanged), its roads
// for one request path, its Nostr boards, the background refresh and the fresh fetch of a request
// that ran out of roads.

#include "core/api/ApiClient.h"

#include "core/api/ApiEdgeState.h"
#include "core/api/ApiClientRoads_p.h"
#include "core/telemetry/RoadReport.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <charconv>
#include <set>

namespace wren {

namespace {

// Measured from a list's issue time, not from when it was fetched: warmBackup looks for a newer
// list once the stored one is a day old, even if it has not expired.
constexpr std::int64_t warmAgeSeconds = 86400;
// One limit for warmBackup and freshBackupRoads together, since both read and set
// notes_.lastBackupFetch.
constexpr std::chrono::seconds fetchEvery{120};
constexpr std::size_t maxFreshRoads = 8;
constexpr std::size_t edgesPerList = 2;

std::int64_t wholeSeconds(Clock::WallTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A last fetch 119 seconds ago counts, one 120 seconds ago does not. A negative difference, after
// the clock was set back, does not count either, so it cannot block fetches until the clock
// catches up.
bool fetchedLately(Clock::WallTime now, Clock::WallTime last) {
  auto since = now - last;
  return since >= Clock::Duration::zero() && since < fetchEvery;
}

// The whole text must be one number: "443" gives 443, while "443x", an empty text or a value too
// large for 64 bits gives nothing.
std::optional<std::int64_t> decimalValue(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> ApiClient::cachedBackup(WallTime now) {
  auto text = co_await keychain_.string(Keychain::Key::backupEndpoints);
  if (!text || text->empty()) co_return std::nullopt;
  // The memo is tied to the exact stored text, so only the expiry, which changes with time, is
  // tested again. Any other text goes through verification.
  if (backupMemo_ && backupMemo_->raw == *text) {
    if (wholeSeconds(now) < backupMemo_->expiresAt) co_return backupMemo_;
    co_return std::nullopt;
  }
  try {
    backupMemo_ = BackupEndpoints::verify(*text, now, 0, backupKeys_, false);
  } catch (const BackupEndpoints::Refused&) {
    // The old memo stays, but its raw text differs from the stored one, so it is not returned for
    // it.
    co_return std::nullopt;
  }
  co_return backupMemo_;
}

// Has its own memo because verify runs with a different last argument here, and because boards are
// judged by the list's age since issue rather than by expiresAt as in cachedBackup.
boost::asio::awaitable<ApiClient::Boards> ApiClient::signedBoards(WallTime now) {
  auto text = co_await keychain_.string(Keychain::Key::backupEndpoints);
  if (!text || text->empty()) co_return Boards{};
  if (!boardsMemo_ || boardsMemo_->raw != *text) {
    try {
      boardsMemo_ = BackupEndpoints::verify(*text, now, 0, backupKeys_, true);
    } catch (const BackupEndpoints::Refused&) {
      co_return Boards{};
    }
  }
  // An age of exactly boardsKeepSeconds still passes; one second more gives no boards.
  if (wholeSeconds(now) - boardsMemo_->issuedAt < BackupEndpoints::boardsKeepSeconds + 1) {
    co_return Boards{boardsMemo_->nostrSign, boardsMemo_->nostrInbox};
  }
  co_return Boards{};
}

// The order is API bases, relays, then edges, each in list order. It matters to freshBackupRoads,
// which keeps only the first new ones.
std::vector<ApiClient::Road> ApiClient::backupRoads(const std::optional<BackupEndpoints::EndpointList>& list,
                                                    std::string_view path) const {
  std::vector<Road> out;
  if (!list || !ownsSession_) return out;
  std::string_view pathPiece = path;
  std::optional<std::string_view> query;
  // "/v1/status?platform=x" splits into "/v1/status" and "platform=x". A lone trailing "?" leaves
  // the query unset.
  if (auto mark = path.find('?'); mark != std::string_view::npos) {
    pathPiece = path.substr(0, mark);
    if (mark + 1 < path.size()) query = path.substr(mark + 1);
  }

  for (const auto& base : list->apiBases) {
    auto parsed = boost::urls::parse_uri(base);
    // Only https: a list's base carries the request and its bearer token, never in the clear.
    if (!parsed || parsed->scheme_id() != boost::urls::scheme::https || !parsed->has_authority()) continue;
    try {
      boost::urls::url url(*parsed);
      // Replaces any path the base has of its own; its query and fragment go too, so the road asks
      // for exactly the given path.
      url.set_encoded_path(pathPiece);
      if (query) {
        url.set_encoded_query(*query);
      } else {
        url.remove_query();
      }
      url.remove_fragment();
      out.push_back(Road::base(std::string(url.buffer()), true));
    } catch (const std::exception&) {
      continue;  // a path or query that is not valid URL text forms no URL
    }
  }

  if (config_.relayEnabled && config_.listRelays) {
    for (const auto& relay : list->relays) {
      // "host:port" only: an address with more than one colon (unbracketed IPv6) is skipped.
      auto parts = roadtext::pieces(relay, ':');
      if (parts.size() != 2) continue;
      auto port = decimalValue(parts[1]);
      if (!port) continue;
      out.push_back(Road::relay(std::move(parts[0]), *port, true));
    }
  }

  if (config_.edgesEnabled) {
    for (std::size_t i = 0; i < list->edges.size() && i < edgesPerList; ++i) out.push_back(Road::edge(list->edges[i], true));
  }
  return out;
}

// Only fetches: storing the result is left to the callers, which first compare versions.
boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> ApiClient::fetchBackup(
    WallTime now, const std::optional<BackupEndpoints::EndpointList>& cached) {
  BackupFetchRequest request;
  request.mirrors = backupMirrors_;
  request.now = now;
  request.minVersion = cached ? cached->version : 0;
  request.keys = backupKeys_;
  request.download = backupDownload_;
  // Read separately from the cached list, so boards can still be offered when cachedBackup
  // returned nothing because of expiresAt.
  auto boards = co_await signedBoards(now);
  request.signedBoards = std::move(boards.sign);
  auto edges = co_await edgeState();
  request.groupKey = edges.note;
  auto fetch = backupFetch_ ? backupFetch_ : defaultBackupFetch(env_);
  auto fetching = fetch(std::move(request));
  co_return co_await std::move(fetching);
}

boost::asio::awaitable<void> ApiClient::acceptBackup(const BackupEndpoints::EndpointList& list) {
  auto stored = keychain_.set(Bytes(list.raw.begin(), list.raw.end()), Keychain::Key::backupEndpoints);
  co_await std::move(stored);
  // Set after the write so that the next cachedBackup finds matching text and skips verification.
  backupMemo_ = list;
  auto signedHosts = list.edges;
  // The change owns its copy of the hosts and replaces only signedHosts, keeping the rest of the
  // stored edge state.
  Keychain::Change change = [signedHosts](std::optional<Bytes> stored) -> std::optional<Bytes> {
    auto state = EdgeState::fromItem(stored);
    state.signedHosts = signedHosts;
    return state.item();
  };
  auto written = keychain_.modify(Keychain::Key::edgeState, std::move(change));
  co_await std::move(written);
}

boost::asio::awaitable<void> ApiClient::warmBackup(WallTime now) {
  if (!ownsSession_) co_return;
  auto cached = co_await cachedBackup(now);
  if (cached && RoadReport::unixSeconds(now) - static_cast<double>(cached->issuedAt) < warmAgeSeconds) co_return;
  if (fetchedLately(now, notes_.lastBackupFetch)) co_return;
  // Stamped before the first await of the fetch, so a coroutine that interleaves there does not
  // start a second one. A failed fetch also uses up the interval.
  notes_.lastBackupFetch = now;
  auto fetched = co_await fetchBackup(now, cached);
  if (!fetched) co_return;
  // A fresh fetch may have accepted a list meanwhile; compare with what is stored now.
  auto again = co_await cachedBackup(now);
  if (again && again->version >= fetched->version) co_return;
  co_await acceptBackup(*fetched);
}

// Gives no roads if any fetch began within the last 120 seconds, including one by warmBackup.
boost::asio::awaitable<std::vector<ApiClient::Road>> ApiClient::freshBackupRoads(std::string path,
                                                                                 std::vector<Road> tried,
                                                                                 WallTime now) {
  if (!ownsSession_ || fetchedLately(now, notes_.lastBackupFetch)) co_return std::vector<Road>{};
  notes_.lastBackupFetch = now;
  auto cached = co_await cachedBackup(now);
  auto fetched = co_await fetchBackup(now, cached);
  if (!fetched) co_return std::vector<Road>{};
  // A list that is not newer is not stored, yet its roads are still used below.
  if (!cached || fetched->version > cached->version) co_await acceptBackup(*fetched);
  // Holds the tried roads and those already added, so repeats within the list are dropped as well.
  std::set<std::string> seen;
  for (const auto& road : tried) seen.insert(road.key());
  std::vector<Road> out;
  for (auto& road : backupRoads(fetched, path)) {
    // Only new roads count toward the limit: with ten distinct roads, three of them tried, seven
    // are returned.
    if (out.size() == maxFreshRoads) break;
    if (!seen.insert(road.key()).second) continue;
    out.push_back(std::move(road));
  }
  co_return out;
}

}  // namespace wren
