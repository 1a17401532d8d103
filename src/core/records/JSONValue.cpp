/*
 * Holds one JSON value as an immutable, shared variant and converts it to and from the JSON
 * library's types. Reading and writing recurse through arrays and objects, building a separate
 * value for each nested element. Numbers pass through double, and the whole-number tests decide
 * whether they come out as integer digits. Text parsing and dumping are thin wrappers round read
 * and write.
 */
#include "core/records/JSONValue.h"

#include "platform/json/KeyTable.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace wren {

// The order of the alternatives is load-bearing: kind() maps their indexes by number, so moving or
// inserting one means changing that switch too. Index 0, the default, is null.
struct JSONValue::Payload {
  std::variant<std::monostate, std::string, double, bool, Object, Array> v;
};

namespace {

// 2^53. Below this magnitude each integer has its own double, so writing a whole number as an
// integer loses nothing.
constexpr double kTwo53 = 9007199254740992.0;

std::string shortest(double x, std::chars_format format) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, format);
  return std::string(buf, r.ptr);
}

}  // namespace

// The constructors here all fill box_, and the accessors dereference it unchecked. A moved-from
// value has an empty box_, so assign to it before using it again.
JSONValue::JSONValue() : box_(std::make_shared<const Payload>()) {}
JSONValue::JSONValue(bool b) : box_(std::make_shared<const Payload>(Payload{b})) {}
JSONValue::JSONValue(std::string s) : box_(std::make_shared<const Payload>(Payload{std::move(s)})) {}
JSONValue::JSONValue(double x) : box_(std::make_shared<const Payload>(Payload{x})) {}
JSONValue::JSONValue(Object members) : box_(std::make_shared<const Payload>(Payload{std::move(members)})) {}
JSONValue::JSONValue(Array elements) : box_(std::make_shared<const Payload>(Payload{std::move(elements)})) {}

JSONValue::Kind JSONValue::kind() const {
  switch (box_->v.index()) {
    case 1: return Kind::string;
    case 2: return Kind::number;
    case 3: return Kind::boolean;
    case 4: return Kind::object;
    case 5: return Kind::array;
    default: return Kind::null;
  }
}

const std::string* JSONValue::asString() const { return std::get_if<std::string>(&box_->v); }

std::optional<double> JSONValue::asNumber() const {
  if (auto* x = std::get_if<double>(&box_->v)) return *x;
  return std::nullopt;
}

std::optional<bool> JSONValue::asBool() const {
  if (auto* b = std::get_if<bool>(&box_->v)) return *b;
  return std::nullopt;
}

const JSONValue::Object* JSONValue::asObject() const { return std::get_if<Object>(&box_->v); }
const JSONValue::Array* JSONValue::asArray() const { return std::get_if<Array>(&box_->v); }

std::optional<std::string> JSONValue::stringValue() const {
  if (auto* s = asString()) return *s;
  if (auto b = asBool()) return *b ? "true" : "false";
  auto x = asNumber();
  if (!x) return std::nullopt;
  double d = *x;
  // The magnitude limit also keeps the cast within std::int64_t. 3.0 gives "3", and -0.0 gives "0"
  // because the integer has no signed zero.
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(d));
    return std::string(buf, r.ptr);
  }
  // Only a value built in code can hold these; JSON text has no form for them.
  if (!std::isfinite(d)) return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
  double mag = std::fabs(d);
  // Zero has already been handled, so small magnitudes here are real fractions: 0.5 gives "0.5",
  // 0.00001 gives "1e-05" and 1e15 gives "1e+15".
  return shortest(d, mag >= 1e-4 && mag < 1e15 ? std::chars_format::fixed : std::chars_format::scientific);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  // Compares contents, not the shared pointer, so separately built values can be equal. A NaN
  // differs even from its own copy, and so does a container holding one.
  return a.box_->v == b.box_->v;
}

JSONValue JSONValue::read(const json::Value& v) {
  switch (v.type()) {
    case json::Value::value_t::null: return JSONValue();
    case json::Value::value_t::boolean: return JSONValue(v.get<bool>());
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned:
    // The three number types meet in double, so the integer 9007199254740993 reads as
    // 9007199254740992.
    case json::Value::value_t::number_float: return JSONValue(v.get<double>());
    case json::Value::value_t::string: return JSONValue(v.get<std::string>());
    case json::Value::value_t::object: {
      Object members;
      for (auto it = v.begin(); it != v.end(); ++it) members.emplace(it.key(), read(it.value()));
      return JSONValue(std::move(members));
    }
    case json::Value::value_t::array: {
      Array elements;
      elements.reserve(v.size());
      for (const auto& e : v) elements.push_back(read(e));
      return JSONValue(std::move(elements));
    }
    // Reached for value types without a case above, which text parsing does not yield.
    default: throw json::Error("value has no JSON form");
  }
}

void JSONValue::write(json::Ordered& out) const {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out = nullptr;
        } else if constexpr (std::is_same_v<T, double>) {
          // NaN fails the first comparison and infinity the second, so the cast sees finite values
          // in range and non-finite ones go out as doubles.
          if (std::trunc(x) == x && std::fabs(x) < kTwo53) {
            out = static_cast<std::int64_t>(x);
          } else {
            out = x;
          }
        } else if constexpr (std::is_same_v<T, Object>) {
          out = json::Ordered::object();
          // out[k] creates the member and the recursive call fills it in place; the map's
          // iteration supplies the key order.
          for (const auto& [k, e] : x) e.write(out[k]);
        } else if constexpr (std::is_same_v<T, Array>) {
          out = json::Ordered::array();
          for (const auto& e : x) {
            json::Ordered slot;
            e.write(slot);
            out.push_back(std::move(slot));
          }
        } else {
          out = x;
        }
      },
      box_->v);
}

JSONValue JSONValue::parse(std::string_view text) {
  JSONValue out;
  // read copies what it needs, so the result does not depend on the parsed document after the
  // callback ends.
  json::parse(text, [&](const json::Value& v) { out = read(v); });
  return out;
}

std::string JSONValue::dump(json::Style style) const {
  return json::write([&](json::Ordered& out) { write(out); }, style);
}

}  // namespace wren
