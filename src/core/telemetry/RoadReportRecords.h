#pragma once
// The five records a road report counts, as plain values. Each has a key: records with the same key
// are one record whose count `n` grows (up to the type's `highestCount`). Each reads from and
// writes to a JSON object whose member names are the field names; an optional field that holds
// nothing is left out, and may be missing or null when read.
//
// Common fields: `h` is the hour number (whole hours since 1970, RoadReport::hour), `n` the count,
// `net` the network word, `cc` a country code as the caller handed it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace wren::RoadReport {

/// One counted road outcome.
struct Entry {
  std::string road;  ///< a `Road` raw value
  bool ok = false;
  std::string err;  ///< an error word for a failure, "" for a success
  std::string t;    ///< a time word (or "") for a success, "" for a failure
  std::string net;
  std::string cc;
  std::int64_t h = 0;
  std::int64_t n = 1;

  static constexpr std::int64_t highestCount = 100;
  /// road|true or false|err|t|net|cc|h
  std::string key() const;
  bool operator==(const Entry&) const = default;
  static Entry read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// How a connection to a location ended.
struct Reach {
  std::string loc;     ///< a location code (RoadReport::locCode)
  std::string direct;  ///< a word of `reachDirects()`
  std::string final;   ///< a word of `reachFinals()`
  std::optional<std::int64_t> port;  ///< the server port, only when `final` is "direct"
  std::string net;
  std::string cc;
  std::int64_t h = 0;
  std::int64_t n = 1;

  static constexpr std::int64_t highestCount = 50;
  /// loc|direct|final|port or ""|net|cc|h
  std::string key() const;
  bool operator==(const Reach&) const = default;
  static Reach read(const json::Value& v);
  void write(json::Ordered& out) const;
};

/// One named event of the user's progress ("sign_in", "first_connect").
struct Funnel {
  std::string e;
  std::int64_t h = 0;
  std::int64_t n = 1;

  static constexpr std::int64_t highestCount = 100;
  /// e|h
  std::string key() const;
  bool operator==(const Funnel&) const = default;
  static Funnel read(const json::Value& v);
  void write(json::Ordered& out) const;
};

/// The speed class of a tunnel road.
struct Health {
  std::string road;                ///< a tunnel road's raw value
  std::optional<std::string> via;  ///< the relay, only for relay roads, at most 64 characters
  std::string speed;               ///< a word of RoadHealth::speeds()
  std::optional<std::string> rtt;  ///< a non-empty word of RoadHealth::rtts()
  std::string net;
  std::optional<std::string> cc;  ///< never empty when present
  std::int64_t h = 0;
  std::int64_t n = 1;

  static constexpr std::int64_t highestCount = 600;
  /// road|via or ""|speed|rtt or ""|net|cc or ""|h
  std::string key() const;
  bool operator==(const Health&) const = default;
  static Health read(const json::Value& v);
  void write(json::Ordered& out) const;
};

/// How many attempts a tunnel connection needed.
struct Tries {
  std::string b;  ///< "1", "2", "3-5" or "6+"
  std::string net;
  std::optional<std::string> cc;  ///< never empty when present
  std::int64_t h = 0;
  std::int64_t n = 1;

  static constexpr std::int64_t highestCount = 600;
  /// b|net|cc or ""|h
  std::string key() const;
  bool operator==(const Tries&) const = default;
  static Tries read(const json::Value& v);
  void write(json::Ordered& out) const;
};

}  // namespace wren::RoadReport
