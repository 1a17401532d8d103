/*
 * Lists what to time for a server, books the results, picks the signal to show, and carries probe
 * requests and replies as JSON. One key table serves both directions of each record, so writer and
 * reader agree on the keys. The encode and decode functions catch JSON errors and turn them into a
 * fallback value, whereas reading a single candidate lets them through to its caller.
 */
#include "core/probe/LatencySignal.h"

#include "core/records/FleetServer.h"
#include "platform/json/KeyTable.h"

namespace wren::LatencySignal {
namespace {

const auto candidateKeys = json::table(                         //
    json::required("h", &Candidate::host),                      //
    json::required("p", &Candidate::port).acceptWholeFloats(),  //
    json::required("a", &Candidate::addMs).acceptWholeFloats());

struct Request {
  std::vector<Candidate> c;
};
const auto requestKeys = json::table(json::required("c", &Request::c));

struct ReplyRecord {
  std::optional<std::int64_t> ms;
};
const auto replyKeys = json::table(json::optional("ms", &ReplyRecord::ms).acceptWholeFloats());

}  // namespace

Candidate Candidate::read(const json::Value& v) {
  return candidateKeys.read(v);
}
void Candidate::write(json::Ordered& out) const {
  candidateKeys.write(*this, out);
}

// The trailing underscore keeps the parameter from hiding the factory function measured, which is
// called here. The stale flag matters only when there is a measurement.
State State::resolve(std::optional<std::int64_t> measured_, bool stale, std::optional<std::int64_t> estMs) {
  if (measured_) return measured(*measured_, stale);
  if (estMs) return estimated(*estMs);
  return none();
}

std::optional<LatencyGrade> State::grade() const {
  // Has to come first: a state of kind none holds 0 ms, which would grade as good.
  if (kind_ == Kind::none) return std::nullopt;
  return LatencyGrade(std::optional<std::int64_t>(ms_));
}

std::optional<std::int64_t> State::shownMs() const {
  if (kind_ == Kind::measured && !stale_) return ms_;
  return std::nullopt;
}

std::vector<Candidate> candidates(const FleetServer& server) {
  std::vector<Candidate> out;
  // Order matters, because the probe stops at the first candidate that qualifies: the server's own
  // host is reached only when no relay door gave a usable time. One relay and a host make four
  // entries, relay 443 and 8443, then host 443 and 8443.
  for (const auto& via : server.relayCandidates()) {
    for (auto port : doorPorts) out.push_back(Candidate{via.host, port, via.addMs});
  }
  if (!server.host.empty()) {
    for (auto port : doorPorts) out.push_back(Candidate{server.host, port, 0});
  }
  return out;
}

void apply(std::optional<std::int64_t> result, LatencyRank::LatencyMap& latency, LatencyRank::StaleSet& stale,
           const std::string& id) {
  if (result) {
    latency[id] = *result;
    stale.erase(id);
  } else if (latency.contains(id)) {
    // The old value stays in the map, so ranking can still fall back on it.
    stale.insert(id);
  }
}

std::optional<std::string> encodeRequest(const std::vector<Candidate>& candidates) {
  try {
    return std::string(messagePrefix) +
           json::write([&](json::Ordered& out) { requestKeys.write(Request{candidates}, out); });
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

std::optional<std::vector<Candidate>> decodeRequest(std::string_view text) {
  if (!text.starts_with(messagePrefix)) return std::nullopt;
  text.remove_prefix(messagePrefix.size());
  try {
    std::optional<std::vector<Candidate>> out;
    json::parse(text, [&](const json::Value& v) { out = requestKeys.read(v).c; });
    return out;
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

Bytes encodeReply(std::optional<std::int64_t> ms) {
  try {
    return toBytes(json::write([&](json::Ordered& out) { replyKeys.write(ReplyRecord{ms}, out); }));
  } catch (const json::Error&) {
    // This decodes as a reply without a value, so the asker can still tell it from no answer at
    // all.
    return toBytes("{}");
  }
}

std::optional<Reply> decodeReply(const std::optional<Bytes>& bytes) {
  // The outer optional says whether there was an answer, the one inside Reply whether it held a
  // time.
  if (!bytes || bytes->empty()) return std::nullopt;
  try {
    std::optional<Reply> out;
    json::parse(asString(*bytes), [&](const json::Value& v) { out = Reply{replyKeys.read(v).ms}; });
    return out;
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace wren::LatencySignal
