/*
 * Converts the client's edge state to and from JSON. Reading is strict: the first missing required
 * key or wrong type throws json::Error, so no half-filled state is returned. Nested errors are
 * rethrown through within, from the innermost place outwards. Writing uses the same keys and
 * leaves out an optional that is not set, which reading takes as absent.
 */
#include "core/api/ApiClientEdgeState.h"

#include <nlohmann/json.hpp>

namespace wren {

namespace {

// The reference points into v, so it is good only while v lives.
const json::Value& member(const json::Value& v, const char* name) {
  auto it = v.find(name);
  if (it == v.end()) throw json::Error("missing", name);
  return *it;
}

std::int64_t integer(const json::Value& v, const char* name) {
  const auto& m = member(v, name);
  // A number written with a fraction is refused even when whole: 3600 passes, 3600.0 does not.
  if (!m.is_number_integer()) throw json::Error("not an integer", name);
  return m.get<std::int64_t>();
}

std::vector<ApiClient::EdgeState::Entry> entries(const json::Value& v, const char* name) {
  const auto& list = member(v, name);
  if (!list.is_array()) throw json::Error("not an array", name);
  std::vector<ApiClient::EdgeState::Entry> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& e = list[i];
    // One bad entry rejects the whole list. The error takes the index, then the list name: a
    // missing host in the second edge is placed at 1, then edges, and read adds fetched.
    try {
      if (!e.is_object()) throw json::Error("not an object");
      ApiClient::EdgeState::Entry entry;
      const auto& host = member(e, "host");
      if (!host.is_string()) throw json::Error("not a string", "host");
      entry.host = host.get<std::string>();
      // A null id counts as no id; any other non-string is an error.
      if (auto id = e.find("id"); id != e.end() && !id->is_null()) {
        if (!id->is_string()) throw json::Error("not a string", "id");
        entry.id = id->get<std::string>();
      }
      out.push_back(std::move(entry));
    } catch (const json::Error& err) {
      throw err.within(i).within(name);
    }
  }
  return out;
}

void writeEntries(json::Ordered& out, const char* name, const std::vector<ApiClient::EdgeState::Entry>& list) {
  // An empty list must come out as [], because a default value would be null and entries refuses
  // that.
  auto array = json::Ordered::array();
  for (const auto& e : list) {
    json::Ordered item = json::Ordered::object();
    if (e.id) item["id"] = *e.id;
    item["host"] = e.host;
    array.push_back(std::move(item));
  }
  out[name] = std::move(array);
}

}  // namespace

ApiClient::EdgeState ApiClient::EdgeState::read(const json::Value& v) {
  if (!v.is_object()) throw json::Error("not an object");
  EdgeState s;
  const auto& fetched = member(v, "fetched");
  if (!fetched.is_object()) throw json::Error("not an object", "fetched");
  try {
    s.fetched.edges = entries(fetched, "edges");
    s.fetched.probe = entries(fetched, "probe");
    s.fetched.ttl = integer(fetched, "ttl");
    s.fetched.at = integer(fetched, "at");
  } catch (const json::Error& e) {
    throw e.within("fetched");
  }
  const auto& signedEdges = member(v, "signed");
  if (!signedEdges.is_array()) throw json::Error("not an array", "signed");
  for (const auto& host : signedEdges) {
    if (!host.is_string()) throw json::Error("not a string", "signed");
    s.signedEdges.push_back(host.get<std::string>());
  }
  const auto& worked = member(v, "worked");
  if (!worked.is_object()) throw json::Error("not an object", "worked");
  for (const auto& [net, host] : worked.items()) {
    if (!host.is_string()) throw json::Error("not a string", "worked");
    s.worked[net] = host.get<std::string>();
  }
  if (auto note = v.find("note"); note != v.end() && !note->is_null()) {
    try {
      s.note = NostrMirror::GroupKey::read(*note);
    } catch (const json::Error& e) {
      throw e.within("note");
    }
  }
  if (auto refused = v.find("refusedAt"); refused != v.end() && !refused->is_null()) {
    // integer refuses null, so the guard above has to treat null as absent first.
    s.refusedAt = integer(v, "refusedAt");
  }
  return s;
}

void ApiClient::EdgeState::write(json::Ordered& out) const {
  json::Ordered f = json::Ordered::object();
  writeEntries(f, "edges", fetched.edges);
  writeEntries(f, "probe", fetched.probe);
  f["ttl"] = fetched.ttl;
  f["at"] = fetched.at;
  out["fetched"] = std::move(f);
  // Written even when empty, because read requires the key.
  out["signed"] = signedEdges;
  // Explicitly an object, so an empty map gives {} and not null.
  json::Ordered w = json::Ordered::object();
  for (const auto& [net, host] : worked) w[net] = host;
  out["worked"] = std::move(w);
  if (note) {
    json::Ordered n = json::Ordered::object();
    note->write(n);
    out["note"] = std::move(n);
  }
  if (refusedAt) out["refusedAt"] = *refusedAt;
}

}  // namespace wren
