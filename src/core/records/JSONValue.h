#pragma once
// A generic JSON value: request bodies whose shape is built at run time, the members of error
// bodies, free-form maps inside records. Values are immutable and share their payload, so copies are
// cheap and values nest to any depth.
//
// Numbers are doubles (integers included): a number above 2^53 keeps only its nearest double.
// The writer emits a whole number of magnitude below 2^53 as integer digits (so 1.0 goes out as 1,
// as the service expects of counters and flags like "key_rotation") and any other number as the
// shortest text that reads back as the same double. Objects are keyed maps; the writer emits their
// members in key order.

#include "platform/json/Json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace wren {

class JSONValue {
 public:
  using Object = std::map<std::string, JSONValue>;
  using Array = std::vector<JSONValue>;
  enum class Kind { string, number, boolean, object, array, null };

  /// null
  JSONValue();
  JSONValue(std::nullptr_t) : JSONValue() {}
  JSONValue(bool b);
  JSONValue(std::string s);
  JSONValue(std::string_view s) : JSONValue(std::string(s)) {}
  JSONValue(const char* s) : JSONValue(std::string(s)) {}
  JSONValue(double x);
  template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, double>)
  JSONValue(T x) : JSONValue(static_cast<double>(x)) {}
  JSONValue(Object members);
  JSONValue(Array elements);

  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }
  /// The payload when the value is of that case; null/nothing otherwise.
  const std::string* asString() const;
  std::optional<double> asNumber() const;
  std::optional<bool> asBool() const;
  const Object* asObject() const;
  const Array* asArray() const;

  /// The one rule that turns a scalar into text: a string as it is; a whole number of magnitude below
  /// 10^15 as integer digits; any other number as the shortest text that reads back as the same
  /// double (exponent form at and above 10^15 and below 10^-4); "true"/"false". Nothing for objects,
  /// arrays and null.
  std::optional<std::string> stringValue() const;

  /// Same case and equal payloads; numbers compare as doubles, objects whatever their member order.
  friend bool operator==(const JSONValue& a, const JSONValue& b);

  /// Reads any JSON value; never fails for a parsed document.
  static JSONValue read(const json::Value& v);
  /// Writes the value; a NaN or infinite number makes the final dump throw json::Error.
  void write(json::Ordered& out) const;
  /// Parses JSON text; throws json::Error when it is not JSON.
  static JSONValue parse(std::string_view text);
  /// Compact JSON text; throws json::Error for a NaN or infinite number.
  std::string dump(json::Style style = json::Style::sorted) const;

 private:
  struct Payload;
  std::shared_ptr<const Payload> box_;
};

}  // namespace wren
