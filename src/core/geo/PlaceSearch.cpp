/*
 * Grades how well a typed query fits the names of a place. norm brings queries and names to one
 * form, names builds a place's list, and score normalises the query and keeps the best grade that
 * gradeName gives over that list. Names must already be normal when they reach score, since only
 * the query is normalised there. Comparisons run on bytes where a text is ASCII and check grapheme
 * bounds elsewhere, so that a hit cannot split a character.
 */
#include "core/geo/PlaceSearch.h"

#include <array>

#include "core/geo/CountryName.h"
#include "core/text/Unicode.h"

namespace wren {
namespace {

struct Nicknames {
  std::string_view code;
  std::span<const std::string_view> names;
};
constexpr std::string_view kGB[] = {"uk", "england", "britain", "great britain"};
constexpr std::string_view kUS[] = {"usa", "america", "united states", "сша", "америка"};
constexpr std::string_view kCH[] = {"swiss", "schweiz", "suisse"};
constexpr std::string_view kNL[] = {"holland", "голландия"};
constexpr std::string_view kAE[] = {"uae", "emirates", "оаэ"};
constexpr std::string_view kKR[] = {"korea", "south korea", "корея"};
constexpr std::string_view kDE[] = {"deutschland"};
constexpr std::array<Nicknames, 7> kNicknames{{
    {"GB", kGB}, {"US", kUS}, {"CH", kCH}, {"NL", kNL}, {"AE", kAE}, {"KR", kKR}, {"DE", kDE},
}};

bool isAscii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// A text as its user-perceived characters.
class Chars {
 public:
  explicit Chars(std::string_view s) : text_(s) {
    if (isAscii(s)) {
      ascii_ = true;
      return;
    }
    // The bounds hold one entry more than there are characters: entry i is the start of character
    // i, and the last is the end of the text.
    unicode::graphemeBounds(s, bounds_);
  }
  std::size_t size() const { return ascii_ ? text_.size() : bounds_.size() - 1; }
  std::string_view at(std::size_t i) const {
    return ascii_ ? text_.substr(i, 1) : text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]);
  }
  // The first n characters (all when shorter).
  std::string_view prefix(std::size_t n) const {
    if (n >= size()) return text_;
    return text_.substr(0, ascii_ ? n : bounds_[n]);
  }
  bool boundaryAt(std::size_t byte) const {
    if (ascii_) return true;
    return std::binary_search(bounds_.begin(), bounds_.end(), byte);
  }

 private:
  std::string_view text_;
  bool ascii_ = false;
  std::basic_string<std::size_t> bounds_;
};

// Equal bytes alone are not enough: the query may end between a letter and its combining mark, and
// then it is no prefix by characters.
bool startsWith(std::string_view text, std::string_view q) {
  if (text.substr(0, q.size()) != q) return false;
  return q.size() == text.size() || isAscii(text) || Chars(text).boundaryAt(q.size());
}

bool containsChars(std::string_view text, std::string_view q) {
  if (isAscii(text)) return text.find(q) != std::string_view::npos;
  Chars chars(text);
  // After a rejected hit the search moves on by one byte only, because an overlapping occurrence
  // may still lie on character bounds.
  for (std::size_t pos = text.find(q); pos != std::string_view::npos; pos = text.find(q, pos + 1))
    if (chars.boundaryAt(pos) && chars.boundaryAt(pos + q.size())) return true;
  return false;
}

std::optional<int> gradeName(std::string_view q, std::size_t qLen, std::string_view n) {
  if (startsWith(n, q)) return 0;
  for (std::size_t start = 0; start <= n.size();) {
    std::size_t space = n.find(' ', start);
    std::string_view word = n.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (startsWith(word, q)) return 0;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (containsChars(n, q)) return 1;
  // In a shorter query one edit is too large a share of the text, so it can only get grade 0 or 1.
  if (qLen < 4) return std::nullopt;
  for (std::size_t start = 0; start <= n.size();) {
    std::size_t space = n.find(' ', start);
    std::string_view word = n.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    Chars w(word);
    // The longer prefix forgives a letter left out, the equal one a letter mistyped: "grman" is
    // one insertion away from "german", the first six letters of "germany".
    if (PlaceSearch::distanceAtMost1(q, w.prefix(qLen + 1)) || PlaceSearch::distanceAtMost1(q, w.prefix(qLen)))
      return 2;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> PlaceSearch::nicknames(std::string_view code) {
  for (const auto& n : kNicknames)
    if (n.code == code) return n.names;
  return {};
}

std::string PlaceSearch::norm(std::string_view text) {
  std::string folded = unicode::foldDiacritics(unicode::lower(text));
  std::string out;
  out.reserve(folded.size());
  bool pendingSpace = false;
  for (std::size_t p = 0; p < folded.size();) {
    std::size_t start = p;
    char32_t c = unicode::next(folded, p);
    bool keep = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                         : (unicode::isLetterOrMark(c) || unicode::isDecimalDigit(c));
    if (!keep) {
      // A separator is only noted here and written before the next kept character, so none leads,
      // trails or doubles: " New--York! " gives "new york".
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out.append(folded, start, p - start);
  }
  return out;
}

std::vector<std::string> PlaceSearch::names(std::span<const std::string> given, std::optional<std::string_view> code) {
  std::vector<std::string> raw(given.begin(), given.end());
  if (code && unicode::graphemeCount(*code) == 2) {
    std::string upper = unicode::upper(*code);
    raw.push_back(upper);
    if (auto en = regionName(upper, "en_US")) raw.push_back(*en);
    if (auto ru = regionName(upper, "ru_RU")) raw.push_back(*ru);
    for (auto nick : nicknames(upper)) raw.emplace_back(nick);
  }
  std::vector<std::string> out;
  for (const auto& r : raw) {
    std::string n = norm(r);
    if (n.empty() || std::find(out.begin(), out.end(), n) != out.end()) continue;
    out.push_back(std::move(n));
  }
  return out;
}

std::optional<int> PlaceSearch::score(std::string_view query, std::span<const std::string> names) {
  std::string q = norm(query);
  // Tested before the empty list, so a query without letters or digits matches even a place that
  // has no names.
  if (q.empty()) return 1;
  if (names.empty()) return std::nullopt;
  std::size_t qLen = Chars(q).size();
  std::optional<int> best;
  for (const auto& n : names) {
    auto g = gradeName(q, qLen, n);
    if (g && (!best || *g < *best)) best = g;
    if (best == 0) break;
  }
  return best;
}

// Walks both texts to the first difference, spends the single edit there and goes on. With equal
// lengths the edit is a substitution; otherwise one character of the longer text is skipped. A
// second difference ends the walk.
bool PlaceSearch::distanceAtMost1(std::string_view aText, std::string_view bText) {
  Chars a(aText), b(bText);
  std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > 1) return false;
  std::size_t i = 0, j = 0, edits = 0;
  while (i < n && j < m) {
    if (a.at(i) == b.at(j)) {
      ++i, ++j;
      continue;
    }
    if (edits == 1) return false;
    if (m < n) {
      if (i + 1 >= n) {
        ++edits;
        break;
      }
      if (a.at(i + 1) != b.at(j)) return false;
      ++edits;
      i += 2;
      j += 1;
    } else if (m == n) {
      ++edits;
      ++i, ++j;
    } else {
      ++edits;
      ++j;
    }
  }
  // Characters left over on either side count as edits too: "pariss" against "paris" leaves the
  // loop with no edit and one character over, which passes.
  return (n - std::min(i, n)) + edits + (m - std::min(j, m)) < 2;
}

}  // namespace wren
