#pragma once
// Key tables: a record's JSON form declared once, one line per key, used both to read and to write.
// Include this only in .cpp files (it pulls in nlohmann/json.hpp); record headers include Json.h.
//
// The four kinds of key (a JSON null counts as missing for every kind):
//
//   required(key, &R::m)            missing, null or wrong type: the record fails, the error names key
//   defaulted(key, &R::m, value)    missing or null: value. Wrong type: the record fails (a present
//                                   value is never silently replaced; use lenient for that)
//   lenient(key, &R::m, value)      missing, null, wrong type, or a nested record that fails: value
//   lenient(key, &R::opt)           the same for a std::optional member: absent
//   optional(key, &R::opt)          std::optional member. Missing or null: absent; wrong type: the
//                                   record fails. Written only when present
//
// Writers emit keys in table order, never write null, write defaults as values and leave absent
// optionals out; Style::sorted (json::dump / json::encode) sorts them instead.
//
// Modifiers, chained on a key:
//   .acceptWholeFloats()   integers here (also inside lists and maps) accept 3.0 as 3; without it an
//                          integer key refuses every JSON number written with a fraction or exponent
//   .keepIf(pred)          a present value failing pred is treated as missing for optional and lenient
//                          keys (dropped), and fails the record for required and defaulted keys
//   .then(fn)              fn(member) -> member after reading, e.g. .then(nonEmpty) or a clean-up
//   .writeIf(pred)         the writer leaves the key out unless pred(member) holds
//   .reading(fn)/.writing(fn)  a custom codec for this key's value: fn(const Value&) -> T (throw
//                          json::Error on a malformed value) and fn(const T&, Ordered&)
//
// Values: bool, integers (range-checked), double, std::string, EpochDate (the stored double),
// std::vector<T>, std::map<std::string, T>, and any record type with `static R read(const Value&)`
// and `void write(Ordered&) const`, so records nest and lists of records need nothing more.
//
// Example: a nested optional record whose failure counts as missing, a range-checked integer that
// accepts 25.0, a flag written only when true, and a list that drops its malformed elements:
//
//   const auto keys = json::table(
//       json::required("device_id", &Profile::deviceId),
//       json::lenient("pq_psk", &Profile::pqPsk),
//       json::lenient("keepalive", &Profile::keepalive).acceptWholeFloats()
//           .keepIf([](std::int64_t s) { return s >= 3 && s <= 25; }),
//       json::defaulted("knock", &Profile::knock, false).writeIf([](bool b) { return b; }),
//       json::lenient("ping_vias", &Server::pingVias, {}).reading(json::dropBadElements<PingVia>()));
//
// Whatever a table cannot say, the record's read() says after `keys.read(v)`, with json::has() and
// nlohmann's own API on the Value.

#include "platform/json/EpochDate.h"
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace wren::json {

/// Options that travel from a key down to the integers inside its value.
struct ReadOptions {
  bool wholeFloats = false;
};

/// "a string", "an integer", "null", ... for error texts.
std::string describe(const Value& v);
/// Throws Error("expected <expected>, found <describe(v)>").
[[noreturn]] void mismatch(std::string_view expected, const Value& v);
/// A JSON integer as a signed 64-bit integer; a whole-valued float only when `o.wholeFloats`.
std::int64_t readInt64(const Value& v, const ReadOptions& o);
/// True when the object `v` has member `key` and it is not null.
bool has(const Value& v, std::string_view key);

template <class T>
struct Codec;

template <class T>
concept RecordType = requires(const Value& v, const T& t, Ordered& o) {
  { T::read(v) } -> std::same_as<T>;
  t.write(o);
};

template <>
struct Codec<bool> {
  static bool read(const Value& v, const ReadOptions&) {
    if (!v.is_boolean()) mismatch("a boolean", v);
    return v.get<bool>();
  }
  static void write(bool b, Ordered& out) { out = b; }
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
struct Codec<T> {
  static T read(const Value& v, const ReadOptions& o) {
    std::int64_t x = readInt64(v, o);
    if constexpr (!std::same_as<T, std::int64_t>) {
      if (!std::in_range<T>(x)) throw Error("integer out of range");
    }
    return static_cast<T>(x);
  }
  static void write(T x, Ordered& out) { out = static_cast<std::int64_t>(x); }
};

template <>
struct Codec<double> {
  static double read(const Value& v, const ReadOptions&) {
    if (!v.is_number()) mismatch("a number", v);
    return v.get<double>();
  }
  static void write(double x, Ordered& out) { out = x; }
};

template <Epoch E>
struct Codec<EpochDate<E>> {
  static EpochDate<E> read(const Value& v, const ReadOptions& o) { return {Codec<double>::read(v, o)}; }
  static void write(EpochDate<E> d, Ordered& out) { out = d.seconds; }
};

template <>
struct Codec<std::string> {
  static std::string read(const Value& v, const ReadOptions&) {
    if (!v.is_string()) mismatch("a string", v);
    return v.get_ref<const std::string&>();
  }
  static void write(const std::string& s, Ordered& out) { out = s; }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(const Value& v, const ReadOptions& o) {
    if (!v.is_array()) mismatch("an array", v);
    std::vector<T> out;
    out.reserve(v.size());
    std::size_t i = 0;
    for (const auto& e : v) {
      try {
        out.push_back(Codec<T>::read(e, o));
      } catch (const Error& err) {
        throw err.within(i);
      }
      ++i;
    }
    return out;
  }
  static void write(const std::vector<T>& xs, Ordered& out) {
    out = Ordered::array();
    for (const auto& x : xs) {
      Ordered e;
      Codec<T>::write(x, e);
      out.push_back(std::move(e));
    }
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static std::map<std::string, T> read(const Value& v, const ReadOptions& o) {
    if (!v.is_object()) mismatch("an object", v);
    std::map<std::string, T> out;
    for (const auto& [k, e] : v.items()) {
      try {
        out.emplace(k, Codec<T>::read(e, o));
      } catch (const Error& err) {
        throw err.within(k);
      }
    }
    return out;
  }
  static void write(const std::map<std::string, T>& m, Ordered& out) {
    out = Ordered::object();
    for (const auto& [k, x] : m) Codec<T>::write(x, out[k]);
  }
};

template <RecordType R>
struct Codec<R> {
  static R read(const Value& v, const ReadOptions&) { return R::read(v); }
  static void write(const R& r, Ordered& out) { r.write(out); }
};

/// A list reader that drops each element that does not read instead of failing the list.
template <class T>
std::function<std::vector<T>(const Value&)> dropBadElements(ReadOptions o = {}) {
  return [o](const Value& v) {
    if (!v.is_array()) mismatch("an array", v);
    std::vector<T> out;
    for (const auto& e : v) {
      try {
        out.push_back(Codec<T>::read(e, o));
      } catch (const Error&) {
      }
    }
    return out;
  };
}

enum class Kind { required, defaulted, lenient, optional };

namespace detail {
template <class T>
struct Unwrap {
  using type = T;
  static constexpr bool isOptional = false;
};
template <class T>
struct Unwrap<std::optional<T>> {
  using type = T;
  static constexpr bool isOptional = true;
};
}  // namespace detail

/// One key of a table: its JSON name, the member it fills, its kind and modifiers.
template <class R, class M>
class Key {
 public:
  using Record = R;
  using Inner = typename detail::Unwrap<M>::type;
  static constexpr bool optionalMember = detail::Unwrap<M>::isOptional;

  Key(std::string_view name, M R::*member, Kind kind, M fallback = M{})
      : name_(name), member_(member), kind_(kind), fallback_(std::move(fallback)) {}

  Key acceptWholeFloats() const {
    Key k = *this;
    k.opts_.wholeFloats = true;
    return k;
  }
  Key keepIf(std::function<bool(const Inner&)> pred) const {
    Key k = *this;
    k.keep_ = std::move(pred);
    return k;
  }
  Key then(std::function<M(M)> fix) const {
    Key k = *this;
    k.fix_ = std::move(fix);
    return k;
  }
  Key writeIf(std::function<bool(const M&)> pred) const {
    Key k = *this;
    k.writeIf_ = std::move(pred);
    return k;
  }
  Key reading(std::function<Inner(const Value&)> fn) const {
    Key k = *this;
    k.reader_ = std::move(fn);
    return k;
  }
  Key writing(std::function<void(const Inner&, Ordered&)> fn) const {
    Key k = *this;
    k.writer_ = std::move(fn);
    return k;
  }

  const std::string& name() const { return name_; }

  void read(const Value& object, R& record) const {
    auto it = object.find(name_);
    const bool missing = it == object.end() || it->is_null();
    M value = fallback_;
    try {
      if (missing) {
        if (kind_ == Kind::required) throw Error(it == object.end() ? "missing" : "null");
      } else {
        Inner x = reader_ ? reader_(*it) : Codec<Inner>::read(*it, opts_);
        if (!keep_ || keep_(x)) {
          value = M(std::move(x));
        } else if (kind_ == Kind::required || kind_ == Kind::defaulted) {
          throw Error("value out of range");
        }
      }
    } catch (const Error& e) {
      if (kind_ != Kind::lenient) throw e.within(name_);
      value = fallback_;
    }
    if (fix_) value = fix_(std::move(value));
    record.*member_ = std::move(value);
  }

  void write(const R& record, Ordered& out) const {
    const M& m = record.*member_;
    if (writeIf_ && !writeIf_(m)) return;
    if constexpr (optionalMember) {
      if (m) writeInner(*m, out[name_]);
    } else {
      writeInner(m, out[name_]);
    }
  }

 private:
  void writeInner(const Inner& x, Ordered& slot) const {
    if (writer_) {
      writer_(x, slot);
    } else {
      Codec<Inner>::write(x, slot);
    }
  }

  std::string name_;
  M R::*member_;
  Kind kind_;
  M fallback_;
  ReadOptions opts_;
  std::function<bool(const Inner&)> keep_;
  std::function<M(M)> fix_;
  std::function<bool(const M&)> writeIf_;
  std::function<Inner(const Value&)> reader_;
  std::function<void(const Inner&, Ordered&)> writer_;
};

template <class R, class M>
Key<R, M> required(std::string_view name, M R::*member) {
  return {name, member, Kind::required};
}
template <class R, class M>
Key<R, M> defaulted(std::string_view name, M R::*member, std::type_identity_t<M> fallback) {
  return {name, member, Kind::defaulted, std::move(fallback)};
}
template <class R, class M>
Key<R, M> lenient(std::string_view name, M R::*member, std::type_identity_t<M> fallback) {
  return {name, member, Kind::lenient, std::move(fallback)};
}
template <class R, class T>
Key<R, std::optional<T>> lenient(std::string_view name, std::optional<T> R::*member) {
  return {name, member, Kind::lenient};
}
template <class R, class T>
Key<R, std::optional<T>> optional(std::string_view name, std::optional<T> R::*member) {
  return {name, member, Kind::optional};
}

/// The key table of record type R: reads a JSON object into an R, writes an R as a JSON object.
template <class R, class... K>
class Table {
 public:
  explicit Table(K... keys) : keys_(std::move(keys)...) {}

  /// Reads every key in table order; throws Error naming the first key that fails.
  R read(const Value& v) const {
    R r{};
    readInto(v, r);
    return r;
  }
  void readInto(const Value& v, R& r) const {
    if (!v.is_object()) mismatch("an object", v);
    std::apply([&](const auto&... k) { (k.read(v, r), ...); }, keys_);
  }
  /// Makes `out` an object holding the record's keys in table order.
  void write(const R& r, Ordered& out) const {
    out = Ordered::object();
    std::apply([&](const auto&... k) { (k.write(r, out), ...); }, keys_);
  }

 private:
  std::tuple<K...> keys_;
};

template <class K0, class... K>
auto table(K0 first, K... rest) {
  using R = typename K0::Record;
  static_assert((std::is_same_v<R, typename K::Record> && ...), "every key of a table fills the same record");
  return Table<R, K0, K...>(std::move(first), std::move(rest)...);
}

}  // namespace wren::json
