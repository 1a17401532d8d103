/*
 * Turns JSON text into documents and documents into compact text, and raises the errors that
 * readers pass outward. On the way in, the text passes a nesting check before nlohmann's parser
 * builds the whole document, which a callback then reads while it is alive. On the way out, a
 * callback fills a document and one recursive emitter appends it to a string, so escaping, number
 * form and key order are decided here and not by nlohmann's own writer. Failures leave as Error,
 * whose path grows from the inside out as each enclosing reader adds its key or index.
 */
#include "platform/json/Json.h"

#include "platform/json/KeyTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace wren::json {

namespace {

// A tail starting with an index takes no dot: "ports" before "[2]" gives "ports[2]", and "server"
// before that gives "server.ports[2]".
std::string joinPath(std::string_view head, const std::string& tail) {
  std::string out(head);
  if (!tail.empty()) {
    if (tail.front() != '[') out += '.';
    out += tail;
  }
  return out;
}

std::string message(const std::string& problem, const std::string& path) {
  return path.empty() ? problem : path + ": " + problem;
}

// The parser itself does not recurse, but every reader above it does; refuse deep nesting up front.
void checkDepth(std::string_view text) {
  // Only brackets outside strings count, so the scan tracks quotes and backslashes; in "a\"[" the
  // escaped quote does not end the string. Whether brackets match is left to the parser.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) throw Error("nested deeper than " + std::to_string(maxDepth) + " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

template <class Integer>
void appendInteger(std::string& out, Integer x) {
  // The longest 64-bit values take 20 characters, sign included. to_chars writes no terminator,
  // hence the append by end pointer.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, r.ptr);
}

void appendDouble(std::string& out, double x) {
  if (!std::isfinite(x)) throw Error("a number that is not finite has no JSON form");
  char buf[32];
  // The shortest form drops a zero fraction: 3.0 is written as 3, which parses back as an integer,
  // so a reader of doubles has to accept integers too.
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, r.ptr);
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n;
  // Bounds for the second byte alone, narrowed below for four lead bytes: E0 and F0 to shut out
  // overlong forms, ED surrogates, F4 code points past U+10FFFF. ED A0 80, which would be U+D800,
  // fails because A0 is above 9F.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, since indexing a string_view is unchecked; a sequence cut off by
  // the end of the text counts as invalid.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

void appendString(std::string& out, std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    std::size_t n = utf8Length(s, i);
    if (n == 0) {
      // Advances one byte only, so a valid character right after a bad byte survives. A lone E2 82
      // at the end yields two replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
}

template <class J>
void emit(const J& j, Style style, std::string& out) {
  using nlohmann::detail::value_t;
  switch (j.type()) {
    case value_t::null: out += "null"; return;
    case value_t::boolean: out += j.template get<bool>() ? "true" : "false"; return;
    case value_t::number_integer: appendInteger(out, j.template get<std::int64_t>()); return;
    case value_t::number_unsigned: appendInteger(out, j.template get<std::uint64_t>()); return;
    case value_t::number_float: appendDouble(out, j.template get<double>()); return;
    case value_t::string: appendString(out, j.template get_ref<const std::string&>()); return;
    case value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : j) {
        if (!first) out += ',';
        first = false;
        emit(e, style, out);
      }
      out += ']';
      return;
    }
    case value_t::object: {
      using Item = std::pair<const std::string*, const J*>;
      // Pointers into the document, so sorting moves pairs and not subtrees. A Value keeps its
      // objects in key order already, so the style changes the output only for Ordered.
      std::vector<Item> items;
      items.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) items.emplace_back(&it.key(), &it.value());
      // std::string compares as unsigned bytes: the order of the keys' UTF-8 bytes.
      if (style == Style::sorted) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return *a.first < *b.first; });
      }
      out += '{';
      bool first = true;
      for (const auto& [k, v] : items) {
        if (!first) out += ',';
        first = false;
        appendString(out, *k);
        out += ':';
        emit(*v, style, out);
      }
      out += '}';
      return;
    }
    case value_t::binary:
    case value_t::discarded: break;
  }
  throw Error("value has no JSON text form");
}

}  // namespace

// The base is built before the members, so message() reads both strings before they are moved
// from.
Error::Error(std::string problem, std::string path)
    : std::runtime_error(message(problem, path)), problem_(std::move(problem)), path_(std::move(path)) {}

// Starts from the bare problem and not from what(), which already has the path in front.
Error Error::within(std::string_view key) const { return Error(problem_, joinPath(key, path_)); }

Error Error::within(std::size_t index) const {
  return Error(problem_, joinPath("[" + std::to_string(index) + "]", path_));
}

void parse(std::string_view text, const std::function<void(const Value&)>& use) {
  checkDepth(text);
  Value doc;
  try {
    doc = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Value::exception& e) {
    throw Error(std::string("not JSON (") + e.what() + ")");
  }
  // Outside the try, so whatever the callback throws reaches the caller unchanged. The document
  // dies on return; the callback must copy what it wants to keep.
  use(doc);
}

void parseArray(std::string_view text, const std::function<void(const Value&, std::size_t)>& use) {
  parse(text, [&](const Value& doc) {
    if (!doc.is_array()) mismatch("an array", doc);
    std::size_t i = 0;
    for (const auto& e : doc) use(e, i++);
  });
}

std::string dump(const Ordered& doc, Style style) {
  std::string out;
  emit(doc, style, out);
  return out;
}

std::string dump(const Value& doc, Style style) {
  std::string out;
  emit(doc, style, out);
  return out;
}

std::string write(const std::function<void(Ordered&)>& fill, Style style) {
  // Starts as null, so a fill that assigns nothing produces the text null.
  Ordered doc;
  fill(doc);
  return dump(doc, style);
}

std::string writeArray(std::size_t count, const std::function<void(Ordered&, std::size_t)>& fill, Style style) {
  // Made an array explicitly so that a count of zero gives [] and not null.
  Ordered doc = Ordered::array();
  for (std::size_t i = 0; i < count; ++i) {
    Ordered e;
    fill(e, i);
    doc.push_back(std::move(e));
  }
  return dump(doc, style);
}

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "a boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned: return "an integer";
    case Value::value_t::number_float: return "a number with a fraction or exponent";
    case Value::value_t::string: return "a string";
    case Value::value_t::array: return "an array";
    case Value::value_t::object: return "an object";
    default: return "a value without JSON form";
  }
}

void mismatch(std::string_view expected, const Value& v) {
  throw Error("expected " + std::string(expected) + ", found " + describe(v));
}

std::int64_t readInt64(const Value& v, const ReadOptions& o) {
  // Must come first: the parser stores non-negative integers as unsigned, and is_number_integer()
  // is true for those as well, so 9223372036854775808 would otherwise turn negative instead of
  // being refused.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Error("integer out of range");
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float() && o.wholeFloats) {
    double d = v.get<double>();
    // 2^63 is exact as a double; every whole double in [-2^63, 2^63) converts exactly.
    if (std::trunc(d) != d) throw Error("expected an integer, found a number with a fraction");
    // Infinity passes the fraction test and is stopped here, as is 1e19; 3.0 goes through as 3.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw Error("integer out of range");
    return static_cast<std::int64_t>(d);
  }
  mismatch("an integer", v);
}

bool has(const Value& v, std::string_view key) {
  // A value that is not an object answers false instead of raising an error.
  if (!v.is_object()) return false;
  auto it = v.find(key);
  return it != v.end() && !it->is_null();
}

}  // namespace wren::json
