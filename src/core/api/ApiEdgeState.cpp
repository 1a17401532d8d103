/*
 * Maps the edge memory and the edge-list reply to JSON and back through key tables, and builds the
 * body of the edge report. Each table ties a key to a field and serves both reading and writing,
 * so the two directions cannot drift apart. Outer records read their nested ones through the same
 * pairs of methods. A strict read throws, and fromItem turns that into an empty state for the
 * stored item.
 */
#include "core/api/ApiEdgeState.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

using Entry = ApiClient::EdgeEntry;
using State = ApiClient::EdgeState;
using Answer = ApiClient::EdgesAnswer;

const auto entryKeys = json::table(          //
    json::optional("id", &Entry::id),        //
    json::required("host", &Entry::host));

const auto fetchedKeys = json::table(                                //
    json::required("edges", &State::Fetched::edges),                 //
    json::required("probe", &State::Fetched::probe),                 //
    json::required("ttl", &State::Fetched::ttl).acceptWholeFloats(),  //
    json::required("at", &State::Fetched::at).acceptWholeFloats());

// The key "signed" differs from its field because signed is a reserved word in C++. A further
// required key here would make items stored before it unreadable, and fromItem would then drop the
// whole memory; new keys belong among the optional ones.
const auto edgeStateKeys = json::table(                    //
    json::required("fetched", &State::fetched),        //
    json::required("signed", &State::signedHosts),     //
    json::required("worked", &State::worked),          //
    json::optional("note", &State::note),              //
    json::optional("refusedAt", &State::refusedAt).acceptWholeFloats());

// Unlike the stored list, a reply may leave out any key, so an absent list stays distinct from an
// empty one.
const auto edgesAnswerKeys = json::table(                        //
    json::optional("edges", &Answer::edges),                //
    json::optional("probe", &Answer::probe),                //
    json::optional("ttl", &Answer::ttl).acceptWholeFloats(),  //
    json::optional("note", &Answer::note));

struct ReportRecord {
  static void write(const ApiClient::EdgeReport& r, json::Ordered& out) {
    out["id"] = r.id;
    out["ok"] = r.ok;
    out["kind"] = r.kind;
  }
};

}  // namespace

Entry Entry::read(const json::Value& v) { return entryKeys.read(v); }
void Entry::write(json::Ordered& out) const { entryKeys.write(*this, out); }
State::Fetched State::Fetched::read(const json::Value& v) { return fetchedKeys.read(v); }
void State::Fetched::write(json::Ordered& out) const { fetchedKeys.write(*this, out); }
State State::read(const json::Value& v) { return edgeStateKeys.read(v); }
void State::write(json::Ordered& out) const { edgeStateKeys.write(*this, out); }
State State::fromItem(const std::optional<Bytes>& item) {
  if (!item) return {};
  try {
    return json::decode<State>(ByteView(*item));
  } catch (const json::Error&) {
    // One bad member costs the whole state: nothing is salvaged, and fetched.at is back at 0,
    // which reads as never fetched.
    return {};
  }
}

Bytes State::item() const { return toBytes(json::encode(*this)); }

Answer Answer::read(const json::Value& v) { return edgesAnswerKeys.read(v); }
void Answer::write(json::Ordered& out) const { edgesAnswerKeys.write(*this, out); }

std::string edgeReportBody(const std::string& net, const std::vector<ApiClient::EdgeReport>& reports) {
  return json::write(
      [&](json::Ordered& out) {
        out["net"] = net;
        auto list = json::Ordered::array();
        for (const auto& r : reports) {
          json::Ordered one;
          ReportRecord::write(r, one);
          list.push_back(std::move(one));
        }
        // Set even when there are no reports, so the body then carries an empty array rather than
        // lacking the key.
        out["reports"] = std::move(list);
      },
      json::Style::sorted);
}

}  // namespace wren
