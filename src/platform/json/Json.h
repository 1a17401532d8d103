#pragma once
// JSON at the edges of the system: parse text into a document, write a document as compact text, and
// the error every reader throws. This header is light (nlohmann's types are only forward-declared), so
// record headers include it; the key tables that read and write records live in KeyTable.h, which
// only the records' .cpp files include.
//
// A record type declares two members in its header and its key table in its .cpp:
//
//   // Account.h
//   #include "platform/json/Json.h"
//   struct Account {
//     std::string accountNumber;
//     std::optional<std::string> email;
//     std::int64_t deviceLimit = 1;
//     bool dnsBlocking = false;
//     bool operator==(const Account&) const = default;
//     static Account read(const json::Value& v);  ///< throws json::Error naming the failing key
//     void write(json::Ordered& out) const;
//   };
//
//   // Account.cpp
//   #include "Account.h"
//   #include "platform/json/KeyTable.h"
//   namespace {
//   const auto keys = json::table(
//       json::required("account_number", &Account::accountNumber),
//       json::optional("email", &Account::email).then(nonEmpty),
//       json::defaulted("device_limit", &Account::deviceLimit, 1),
//       json::defaulted("dns_blocking", &Account::dnsBlocking, false));
//   }
//   Account Account::read(const json::Value& v) { return keys.read(v); }
//   void Account::write(json::Ordered& out) const { keys.write(*this, out); }
//
//   // anywhere: no nlohmann include needed
//   Account a = json::decode<Account>(text);                   // throws json::Error
//   std::string body = json::encode(a, json::Style::sorted);   // request bodies: sorted keys
//
// See KeyTable.h for the four kinds of key and their modifiers.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wren::json {

/// A parsed document. Objects are keyed maps, so reading never depends on member order.
using Value = nlohmann::json;
/// A document being written: members keep the order in which a writer put them.
using Ordered = nlohmann::ordered_json;

/// How a document becomes text. Both are compact (no white space).
enum class Style {
  ordered,  ///< members in the order the writer put them (a record's key-table order)
  sorted,   ///< members of every object in byte order of their keys (request bodies, "sorted keys")
};

/// Why a document could not be read or written. `path()` names where: `server.ports[2]`.
class Error : public std::runtime_error {
 public:
  explicit Error(std::string problem, std::string path = {});
  const std::string& problem() const { return problem_; }
  const std::string& path() const { return path_; }
  /// The same error seen one level further out: `key` (a member name) or `[index]` is prepended.
  Error within(std::string_view key) const;
  Error within(std::size_t index) const;

 private:
  std::string problem_;
  std::string path_;
};

/// Nesting deeper than this is refused when parsing, so hostile input cannot exhaust the stack of
/// the recursive readers above the parser.
inline constexpr int maxDepth = 512;

/// Parses UTF-8 JSON text (RFC 8259, no comments, one value, nothing after it but white space) and
/// hands the document to `use`. Throws Error when the text is not JSON or nests deeper than maxDepth.
void parse(std::string_view text, const std::function<void(const Value&)>& use);
/// Calls `use` with each element of the top-level array of `text`; throws Error when it is not one.
void parseArray(std::string_view text, const std::function<void(const Value&, std::size_t)>& use);

/// Writes a document as compact text. Integers are written as integers; doubles as the shortest text
/// that reads back as the same double; strings with invalid UTF-8 get U+FFFD in place of the bad
/// bytes. Throws Error for a NaN or infinite number.
std::string dump(const Ordered& doc, Style style = Style::ordered);
std::string dump(const Value& doc, Style style = Style::ordered);
/// Builds a document with `fill` and writes it.
std::string write(const std::function<void(Ordered&)>& fill, Style style = Style::ordered);
/// Builds an array of `count` elements, each filled by `fill`, and writes it.
std::string writeArray(std::size_t count, const std::function<void(Ordered&, std::size_t)>& fill,
                       Style style = Style::ordered);

/// Reads a record (a type with `static R read(const Value&)`) from JSON text. Throws Error.
template <class R>
R decode(std::string_view text) {
  std::optional<R> out;
  parse(text, [&](const Value& v) { out.emplace(R::read(v)); });
  return std::move(*out);
}

/// The same from bytes (UTF-8 text).
template <class R>
R decode(std::span<const std::uint8_t> bytes) {
  return decode<R>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// Reads a JSON array of records; any element that fails fails the whole list. Throws Error.
template <class R>
std::vector<R> decodeList(std::string_view text) {
  std::vector<R> out;
  parseArray(text, [&](const Value& v, std::size_t i) {
    try {
      out.push_back(R::read(v));
    } catch (const Error& e) {
      throw e.within(i);
    }
  });
  return out;
}

/// Writes a record (a type with `void write(Ordered&) const`) as compact JSON text.
template <class R>
std::string encode(const R& record, Style style = Style::ordered) {
  return write([&](Ordered& out) { record.write(out); }, style);
}

/// Writes a list of records as a JSON array.
template <class R>
std::string encodeList(const std::vector<R>& records, Style style = Style::ordered) {
  return writeArray(records.size(), [&](Ordered& out, std::size_t i) { records[i].write(out); }, style);
}

}  // namespace wren::json
