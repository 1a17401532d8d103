#pragma once
// What the endpoint operations share: the body encoding (sorted keys, compact, the bytes the request
// proof signs) and the escaping of a caller's text placed into a query value.

#include "core/records/JSONValue.h"
#include "platform/bytes/Bytes.h"

#include <string>
#include <string_view>

namespace wren::apiops {

/// The members as one JSON object with sorted keys and no white space.
inline Bytes encodeBody(const JSONValue::Object& members) {
  return toBytes(JSONValue(members).dump(json::Style::sorted));
}

/// Percent-encodes every byte outside the query characters less "+", "/", "=", "&" and "?" (so base64
/// and codes travel intact and cannot add or change a parameter); upper-case hex.
std::string queryValue(std::string_view text);

}  // namespace wren::apiops
