/*
 * Decodes, classifies and transforms UTF-8 text with ICU. Trimming and the fallback for cluster
 * bounds step through the text with the same decoder, so they agree on how invalid bytes are read.
 * Case mapping and diacritic folding take a shortcut for pure ASCII and otherwise go through ICU's
 * UTF-16 strings and back. The plural functions share a cache of rules per language, which a mutex
 * guards.
 */
#include "core/text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace wren::unicode {
namespace {

icu::UnicodeString toIcu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string fromIcu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The rules of one language, made once and kept: PluralRules is safe to share for reading.
const icu::PluralRules* pluralRules(std::string_view language) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> cache;
  // The lock covers both search and insertion. The returned pointer stays valid after it is
  // released, because map nodes do not move and nothing is erased from the cache.
  std::lock_guard lock(mutex);
  auto it = cache.find(language);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(std::string(language).c_str()), status));
    // A failure is cached as null, so it is not retried on each call, and callers then settle for
    // "other".
    if (U_FAILURE(status)) rules.reset();
    it = cache.emplace(std::string(language), std::move(rules)).first;
  }
  return it->second.get();
}

}  // namespace

char32_t next(std::string_view text, std::size_t& pos) {
  auto i = static_cast<int32_t>(pos);
  UChar32 c;
  // The caller must make sure that pos is below the text's size. The macro moves past at least one
  // byte even on an ill-formed sequence, where it sets c negative, so loops built on this function
  // always advance.
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
}

void append(std::string& out, char32_t c) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buf, n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // Surrogates such as U+D800 and values above U+10FFFF have no UTF-8 form. U+FFFD does, so the
  // recursion goes one level deep at most.
  if (error) {
    append(out, 0xFFFD);
    return;
  }
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

// The macro turns the category into a single bit, so one AND tests all the number categories
// together.
bool isNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

bool isLetter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }

bool isLetterOrMark(char32_t c) {
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t p = begin;
    if (!isSpace(next(text, p))) break;
    begin = p;
  }
  // The end moves only past characters that are not white space. For "a b " it goes to 1, then 3,
  // and the inner space is kept. Text of white space alone leaves end at begin and gives an empty
  // view.
  std::size_t end = begin;
  for (std::size_t p = begin; p < text.size();) {
    char32_t c = next(text, p);
    if (!isSpace(c)) end = p;
  }
  return text.substr(begin, end - begin);
}

void graphemeBounds(std::string_view text, std::basic_string<std::size_t>& out) {
  out.clear();
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\r') {
      ascii = false;
      break;
    }
  }
  // "abc" gives 0, 1, 2, 3 and empty text gives just 0, so the count is one less than the number
  // of bounds.
  if (ascii) {
    // Without non-ASCII text or a CR LF pair every byte is its own cluster.
    for (std::size_t i = 0; i <= text.size(); ++i) out.push_back(i);
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // ICU calls do nothing once status holds an error, so this check covers opening the text too.
  // The fallback treats each code point as its own cluster.
  if (U_FAILURE(status) || !it) {
    utext_close(ut);
    for (std::size_t p = 0; p < text.size();) {
      out.push_back(p);
      next(text, p);
    }
    out.push_back(text.size());
    return;
  }
  it->setText(ut, status);
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(static_cast<std::size_t>(b));
  utext_close(ut);
  // Keeps the promise that the last bound is the text's length, whatever the iterator delivered.
  if (out.empty() || out.back() != text.size()) out.push_back(text.size());
}

std::size_t graphemeCount(std::string_view text) {
  std::basic_string<std::size_t> bounds;
  graphemeBounds(text, bounds);
  return bounds.empty() ? 0 : bounds.size() - 1;
}

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  auto s = toIcu(text);
  // The root locale keeps language rules out: under Turkish rules "I" would become a dotless i.
  s.toLower(icu::Locale::getRoot());
  return fromIcu(s);
}

std::string upper(std::string_view text) {
  bool ascii = true;
  for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
  }
  // The full mapping can change the length, as "ß" becomes "SS", so the result cannot be written
  // in place.
  auto s = toIcu(text);
  s.toUpper(icu::Locale::getRoot());
  return fromIcu(s);
}

std::string capitalizeFirst(std::string_view text) {
  if (text.empty()) return {};
  std::basic_string<std::size_t> bounds;
  graphemeBounds(text, bounds);
  // The second bound is where the first cluster ends. In "été" with a precomposed first letter
  // that is byte 2, so the whole letter is upper-cased, not its first byte.
  std::size_t first = bounds.size() > 1 ? bounds[1] : text.size();
  return upper(text.substr(0, first)) + std::string(text.substr(first));
}

std::string foldDiacritics(std::string_view text) {
  bool ascii = true;
  for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  // Decomposition splits "é" into "e" and a combining acute, which the loop drops. A letter with
  // no decomposition, such as "ø", passes unchanged.
  icu::UnicodeString decomposed = nfd->normalize(toIcu(text), status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    // Characters outside the Basic Multilingual Plane take two UTF-16 units, so the step depends
    // on c.
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
  }
  // Recomposing joins what was split but not stripped, such as Hangul syllables.
  icu::UnicodeString composed = nfc->normalize(kept, status);
  if (U_FAILURE(status)) return fromIcu(kept);
  return fromIcu(composed);
}

}  // namespace wren::unicode

namespace wren::unicode {

std::string pluralCategory(std::string_view language, double count) {
  const icu::PluralRules* rules = pluralRules(language);
  if (!rules) return "other";
  // For example "en" with 1 gives "one" and "ru" with 3 gives "few".
  return fromIcu(rules->select(count));
}

std::vector<std::string> pluralCategories(std::string_view language) {
  std::vector<std::string> out;
  const icu::PluralRules* rules = pluralRules(language);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> keywords(rules ? rules->getKeywords(status) : nullptr);
  if (keywords && U_SUCCESS(status)) {
    while (const icu::UnicodeString* k = keywords->snext(status)) {
      if (U_FAILURE(status)) break;
      out.push_back(fromIcu(*k));
    }
  }
  // Also covers a language whose rules could not be loaded, where the list is still empty.
  if (std::find(out.begin(), out.end(), "other") == out.end()) out.push_back("other");
  return out;
}

}  // namespace wren::unicode
