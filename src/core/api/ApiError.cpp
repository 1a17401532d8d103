/*
 * Builds the client's error value from a failed reply and answers questions about it. decode
 * gathers the members of the body, then fills code, message and details from them, each with its
 * own default, so an unreadable body simply yields the defaults. isAuthLoss and updateUrl look
 * only at the code and details filled there.
 */
#include "core/api/ApiError.h"

#include "platform/json/KeyTable.h"

#include <array>

namespace wren {

namespace {

const auto bodyKeys = json::table(json::optional("error", &ApiErrorBody::error),
                                  json::optional("message", &ApiErrorBody::message),
                                  json::optional("code", &ApiErrorBody::code),
                                  json::optional("details", &ApiErrorBody::details));

std::string decimal(std::int64_t n) { return std::to_string(n); }

// The scalar text of a member, when the member exists and has one (objects, arrays, null: none).
std::optional<std::string> memberText(const JSONValue::Object& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end()) return std::nullopt;
  return it->second.stringValue();
}

}  // namespace

ApiError::ApiError(std::int64_t status, std::string code, std::string message, std::map<std::string, std::string> details)
    : status(status), code(std::move(code)), message(std::move(message)), details(std::move(details)) {}

ApiError ApiError::decode(std::int64_t status, std::string_view body, const std::optional<std::string>& fallback) {
  JSONValue::Object members;
  try {
    JSONValue parsed = JSONValue::parse(body);
    // Copied, because parsed ends with the try block while the members are read until the end.
    if (auto* object = parsed.asObject()) members = *object;
  } catch (const json::Error&) {
  }

  ApiError e;
  e.status = status;
  // "error" wins over "code", and the losing text is not kept in the details either. An "error"
  // that holds an object has no text, so "code" is tried next. A 502 with an HTML page ends as
  // "http_502".
  if (auto c = memberText(members, "error")) {
    e.code = *c;
  } else if (auto c2 = memberText(members, "code")) {
    e.code = *c2;
  } else {
    e.code = "http_" + decimal(status);
  }

  if (auto m = memberText(members, "message")) {
    e.message = *m;
  } else if (fallback) {
    e.message = *fallback;
  } else {
    e.message = "Something went wrong (" + decimal(status) + ").";
  }

  for (const auto& [name, value] : members) {
    if (name == "error" || name == "message" || name == "code" || name == "details") continue;
    if (auto text = value.stringValue()) e.details[name] = *text;
  }
  // Runs after the top-level members so that the nested value wins:
  // {"wait":"5","details":{"wait":"9"}} leaves "9". A nested object, array or null has no text and
  // leaves the outer value standing.
  if (auto it = members.find("details"); it != members.end()) {
    if (auto* inner = it->second.asObject()) {
      for (const auto& [name, value] : *inner) {
        if (auto text = value.stringValue()) e.details.insert_or_assign(name, *text);
      }
    }
  }
  return e;
}

ApiError ApiError::network(std::string message) { return ApiError(0, "network", std::move(message)); }

// The status plays no part: a 401 whose body names no code becomes "http_401" and does not count
// as the end of the session.
bool ApiError::isAuthLoss() const {
  static constexpr std::array<std::string_view, 5> codes = {"unauthorized", "proof_required", "invalid_proof",
                                                            "device_removed", "signed_out_everywhere"};
  for (auto c : codes) {
    if (code == c) return true;
  }
  return false;
}

std::optional<std::string> ApiError::updateUrl() const {
  auto it = details.find("update_url");
  // An empty text counts as absent, so a caller never gets an empty address.
  if (it == details.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

ApiErrorBody ApiErrorBody::read(const json::Value& v) { return bodyKeys.read(v); }

void ApiErrorBody::write(json::Ordered& out) const { bodyKeys.write(*this, out); }

}  // namespace wren
