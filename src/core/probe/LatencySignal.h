#pragma once
// The latency vocabulary the client and the provider share: which host and port pairs are timed for
// a fleet server, how one result is booked, which signal a location row shows, and the "probe"
// message with which the app asks the running provider to time a location outside the tunnel.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/probe/LatencyGrade.h"
#include "core/probe/LatencyRank.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"

namespace wren {

struct FleetServer;

namespace LatencySignal {

/// One host and TCP port to time, with the milliseconds to add to what it measures (0 for the
/// server itself). JSON {"h": host, "p": port, "a": addMs}, all required.
struct Candidate {
  std::string host;
  std::int64_t port = 0;
  std::int64_t addMs = 0;

  friend bool operator==(const Candidate&, const Candidate&) = default;
  static Candidate read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The TCP ports on which every candidate host is timed, in this order.
inline constexpr std::array<std::int64_t, 2> doorPorts = {443, 8443};

/// The signal one server shows.
class State {
 public:
  enum class Kind { measured, estimated, none };

  static State measured(std::int64_t ms, bool stale) { return State(Kind::measured, ms, stale); }
  static State estimated(std::int64_t ms) { return State(Kind::estimated, ms, false); }
  static State none() { return State(Kind::none, 0, false); }
  /// A measured value wins, then the estimate, else none.
  static State resolve(std::optional<std::int64_t> measured, bool stale, std::optional<std::int64_t> estMs);

  Kind kind() const { return kind_; }
  std::int64_t ms() const { return ms_; }
  bool stale() const { return stale_; }

  /// The grade of its milliseconds; nothing for none (which is not `unknown`).
  std::optional<LatencyGrade> grade() const;
  /// Opacity of the bars: 0 for none, else 1.
  double alpha() const { return kind_ == Kind::none ? 0.0 : 1.0; }
  /// Milliseconds to print beside the bars: only a fresh measurement has them.
  std::optional<std::int64_t> shownMs() const;

  friend bool operator==(const State&, const State&) = default;

 private:
  State(Kind kind, std::int64_t ms, bool stale) : kind_(kind), ms_(ms), stale_(stale) {}
  Kind kind_;
  std::int64_t ms_;
  bool stale_;
};

/// The provider's answer to a probe message: a value, or answered without one.
struct Reply {
  std::optional<std::int64_t> ms;
  friend bool operator==(const Reply&, const Reply&) = default;
};

/// "probe" and a line feed: the message word.
inline constexpr std::string_view messagePrefix = "probe\n";

/// The candidates of a fleet server: each probe relay (its `pingVias`, else its `pingVia`) on both
/// door ports with its added milliseconds, then the server's own host (when not empty) on both.
std::vector<Candidate> candidates(const FleetServer& server);

/// Books one probe result: a value replaces the server's and makes it fresh; no value marks an
/// existing value stale and leaves a server never measured alone.
void apply(std::optional<std::int64_t> result, LatencyRank::LatencyMap& latency, LatencyRank::StaleSet& stale,
           const std::string& id);

/// "probe\n" followed by {"c":[{"h":..,"p":..,"a":..},...]}, compact. Nothing only when the JSON
/// writer fails.
std::optional<std::string> encodeRequest(const std::vector<Candidate>& candidates);
/// The candidates of a request message; nothing unless it begins with "probe\n" exactly and the
/// rest is a readable request.
std::optional<std::vector<Candidate>> decodeRequest(std::string_view text);
/// {"ms":n}, or {} without a value.
Bytes encodeReply(std::optional<std::int64_t> ms);
/// Nothing (no answer) for missing or empty bytes or anything but a reply object; a reply without
/// "ms" (or with "ms" null) answers without a value.
std::optional<Reply> decodeReply(const std::optional<Bytes>& bytes);

}  // namespace LatencySignal
}  // namespace wren
