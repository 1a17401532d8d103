/*
 * Translates a text by looking it up whole, then with its digit runs replaced by numbered
 * placeholders, and hands back the input when both miss. The free functions wrap the process-wide
 * table in a short-lived lookup for each call. That lookup holds a shared pointer, so a table
 * replaced by another thread stays alive until the call is done.
 */
#include "core/text/TextLookup.h"

#include <atomic>
#include <charconv>
#include <optional>

#include "core/text/Fill.h"
#include "core/text/Unicode.h"

namespace wren {
namespace {

std::atomic<std::shared_ptr<const StringTable>>& installedTable() {
  // A function-local static is built on first use, so it is ready even for callers that run during
  // static initialisation. It starts out null.
  static std::atomic<std::shared_ptr<const StringTable>> table;
  return table;
}

bool isRunTail(char32_t c) { return c == '.' || c == ',' || c == ':' || unicode::isDecimalDigit(c); }

// The count a number run reads as: ASCII digits with at most one full stop; nothing for any other run
// (a time, a grouped or foreign-script number), which takes the "other" form.
std::optional<double> countOf(std::string_view run) {
  double value = 0;
  const char* end = run.data() + run.size();
  // Parsing stops at the first character that does not fit: "12:30" leaves ptr at the colon and
  // gives no count, while "1380" is consumed whole. A value out of range is reported through ec.
  auto [ptr, ec] = std::from_chars(run.data(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

TextLookup::TextLookup(std::shared_ptr<const StringTable> table) : table_(std::move(table)) {}

// Copies the text between runs and puts a placeholder for each run. "Port 443, 2 tries" becomes
// "Port {0} {1} tries" with the numbers "443," and "2", because a comma right after a digit
// belongs to the run. The numbers are views into key, which must outlive the result.
TextLookup::Template TextLookup::numberTemplate(std::string_view key) {
  Template t;
  std::size_t cursor = 0;
  std::size_t pos = 0;
  while (pos < key.size()) {
    std::size_t start = pos;
    char32_t c = unicode::next(key, pos);
    if (!unicode::isDecimalDigit(c)) continue;
    std::size_t end = pos;
    while (end < key.size()) {
      std::size_t p = end;
      if (!isRunTail(unicode::next(key, p))) break;
      end = p;
    }
    t.text.append(key, cursor, start - cursor);
    t.text += '{';
    t.text += std::to_string(t.numbers.size());
    t.text += '}';
    t.numbers.push_back(key.substr(start, end - start));
    cursor = pos = end;
  }
  t.text.append(key, cursor);
  return t;
}

std::string TextLookup::operator()(std::string_view text) const {
  std::string_view key = unicode::trim(text);
  if (key.empty() || !table_) return std::string(text);
  // A key of at most maxKeyLength bytes cannot hold more user-perceived characters than that.
  if (key.size() > maxKeyLength && unicode::graphemeCount(key) > maxKeyLength) return std::string(text);

  // The trimmed key is a view into text, so subtracting the two pointers gives the length of the
  // leading white space.
  std::string_view before = text.substr(0, static_cast<std::size_t>(key.data() - text.data()));
  std::string_view after = text.substr(before.size() + key.size());
  auto wrap = [&](std::string_view middle) {
    std::string out;
    out.reserve(before.size() + middle.size() + after.size());
    out.append(before).append(middle).append(after);
    return out;
  };

  if (const std::string* whole = table_->find(key)) return wrap(*whole);

  Template t = numberTemplate(key);
  // Without a number the template equals the key, which has just missed.
  if (t.numbers.empty()) return std::string(text);
  // A text with one number counts it: "1380 bytes" takes the form for 1380.
  const std::optional<double> count = t.numbers.size() == 1 ? countOf(t.numbers.front()) : std::nullopt;
  const std::string* translated = count ? table_->find(t.text, *count) : table_->find(t.text);
  if (!translated) return std::string(text);
  return wrap(fill(*translated, std::span<const std::string_view>(t.numbers)));
}

// The trimmed plural is the key. A hit is returned as stored: nothing is wrapped or filled here,
// so a placeholder in the form is still there for the caller.
std::string TextLookup::operator()(std::string_view one, std::string_view other, double count) const {
  if (table_)
    if (const std::string* form = table_->find(unicode::trim(other), count)) return *form;
  // English rules give "one" for 1 and "other" for 0, 2 or 1.5.
  return std::string(unicode::pluralCategory("en", count) == "one" ? one : other);
}

void TextLookup::install(std::shared_ptr<const StringTable> table) { installedTable().store(std::move(table)); }

std::shared_ptr<const StringTable> TextLookup::installed() { return installedTable().load(); }

std::string L(std::string_view text) { return TextLookup(TextLookup::installed())(text); }

std::string L(std::string_view one, std::string_view other, double count) {
  return TextLookup(TextLookup::installed())(one, other, count);
}

}  // namespace wren
