/*
 * Reads and writes the start bundle through one key table per struct, and finds a part by its key.
 * The lookup repeats the table's key names by hand, so a new part needs an entry in both places.
 */
#include "core/api/StartReplyJSON.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto partKeys = json::table(                                      //
    json::required("http", &StartPartJSON::http).acceptWholeFloats(),  //
    json::optional("body", &StartPartJSON::body));

const auto replyKeys = json::table(                                 //
    json::required("v", &StartReplyJSON::v).acceptWholeFloats(),   //
    json::optional("status", &StartReplyJSON::status),             //
    json::optional("locations", &StartReplyJSON::locations),       //
    json::optional("account", &StartReplyJSON::account),           //
    json::optional("fleet", &StartReplyJSON::fleet),               //
    json::optional("edges", &StartReplyJSON::edges));

}  // namespace

StartPartJSON StartPartJSON::read(const json::Value& v) { return partKeys.read(v); }
void StartPartJSON::write(json::Ordered& out) const { partKeys.write(*this, out); }

StartReplyJSON StartReplyJSON::read(const json::Value& v) { return replyKeys.read(v); }
void StartReplyJSON::write(json::Ordered& out) const { replyKeys.write(*this, out); }

const StartPartJSON* StartReplyJSON::part(std::string_view name) const {
  const std::optional<StartPartJSON>* p = nullptr;
  if (name == "status") p = &status;
  else if (name == "locations") p = &locations;
  else if (name == "account") p = &account;
  else if (name == "fleet") p = &fleet;
  else if (name == "edges") p = &edges;
  // Null arises in two ways: an unknown name leaves `p` null, and an absent part, say "fleet",
  // leaves `p` on an empty optional. A part with `http` 500 is still returned. The pointer aims
  // into this reply and must not outlive it.
  return p && *p ? &**p : nullptr;
}

}  // namespace wren
