/*
 * Maps a place to a country code, and a code to a pixel rectangle in the flag atlas. The index
 * text gives each code a cell number, and the PNG header gives the image bounds that a cell is
 * checked against. Both are loaded once into a shared atlas, and a failed load leaves it without
 * usable cells.
 */
#include "core/geo/CountryFlagArtwork.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/geo/CountryName.h"
#include "core/resources/Resources.h"
#include "core/text/Unicode.h"

namespace wren {

std::unordered_map<std::string, int> CountryFlagArtwork::parseIndex(std::string_view text) {
  std::unordered_map<std::string, int> index;
  int n = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    while (p < text.size()) {
      std::size_t q = p;
      if (!unicode::isSpace(unicode::next(text, q))) break;
      p = q;
    }
    if (p >= text.size()) break;
    std::size_t start = p;
    while (p < text.size()) {
      std::size_t q = p;
      if (unicode::isSpace(unicode::next(text, q))) break;
      p = q;
    }
    // `n` advances even when `emplace` rejects a repeated key, so later keys keep their positions:
    // "a b a c" puts c at cell 3. Keys are stored as written, while `cell` looks up lower-case
    // ones, so the index text must be in lower case.
    index.emplace(std::string(text.substr(start, p - start)), n++);
  }
  return index;
}

std::optional<std::pair<int, int>> CountryFlagArtwork::pngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // These 24 bytes cover the signature (8), the first chunk's length and type (4 each), then width
  // and height (4 each, big-endian).
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
  static constexpr unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(std::begin(kSig), std::end(kSig), h) || std::string_view(reinterpret_cast<char*>(h + 12), 4) != "IHDR")
    return std::nullopt;
  auto be32 = [&](int at) {
    return (std::uint32_t{h[at]} << 24) | (std::uint32_t{h[at + 1]} << 16) | (std::uint32_t{h[at + 2]} << 8) | h[at + 3];
  };
  std::uint32_t w = be32(16), hgt = be32(20);
  if (w == 0 || hgt == 0 || w > INT32_MAX || hgt > INT32_MAX) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(w), static_cast<int>(hgt));
}

const CountryFlagArtwork::Atlas& CountryFlagArtwork::shared() {
  // The result is kept for the life of the process, even an empty one, so files that appear later
  // are not picked up.
  static const Atlas atlas = [] {
    Atlas a;
    auto indexPath = Resources::path("flags/CountryFlagIndex.txt");
    if (indexPath.empty()) return a;
    std::ifstream in(indexPath, std::ios::binary);
    if (!in) return a;
    std::ostringstream buf;
    buf << in.rdbuf();
    a.index = parseIndex(buf.str());
    a.image = Resources::path("flags/CountryFlagAtlas.png");
    if (auto size = pngSize(a.image)) std::tie(a.width, a.height) = *size;
    return a;
  }();
  return atlas;
}

std::optional<CountryFlagArtwork::Cell> CountryFlagArtwork::cell(std::string_view code, const Atlas& atlas) {
  std::string key = unicode::lower(unicode::trim(code));
  auto it = atlas.index.find(key);
  if (it == atlas.index.end() || atlas.width <= 0 || atlas.height <= 0) return std::nullopt;
  long long n = it->second;
  // Cells run row by row: number 17 is column 1 of row 1, so x = 96 and y = 72, and the image must
  // be at least 192 by 144 pixels.
  long long x = (n % cellsPerRow) * cellWidth, y = (n / cellsPerRow) * cellHeight;
  // A cell that reaches past the image would be cut short (or empty); no flag is better than half a one.
  if (x + cellWidth > atlas.width || y + cellHeight > atlas.height) return std::nullopt;
  return Cell{static_cast<int>(x), static_cast<int>(y), cellWidth, cellHeight};
}

std::string CountryFlagArtwork::code(std::string_view country, std::optional<std::string_view> flag) {
  if (flag) {
    std::string letters;
    int count = 0;
    for (std::size_t p = 0; p < flag->size();) {
      char32_t c = unicode::next(*flag, p);
      if (c >= 0x1F1E6 && c <= 0x1F1FF) {
        ++count;
        // The regional indicators run in alphabetical order, so the distance from the first gives
        // the letter: U+1F1E9 U+1F1EA becomes "DE".
        letters += static_cast<char>('A' + (c - 0x1F1E6));
      }
    }
    if (count == 2) return letters;
  }
  std::string_view trimmed = unicode::trim(country);
  // Counts graphemes, not bytes, so two accented letters also pass; the text is not checked
  // against known codes.
  if (unicode::graphemeCount(trimmed) == 2) return std::string(trimmed);
  if (!trimmed.empty()) {
    std::string wanted = unicode::lower(trimmed);
    // Walks ICU's null-terminated list of country codes. The names are compared in English
    // whatever the interface language.
    for (const char* const* c = uloc_getISOCountries(); c && *c; ++c) {
      if (auto name = regionName(*c, "en_US"); name && unicode::lower(*name) == wanted) return *c;
    }
  }
  return std::string(trimmed);
}

}  // namespace wren
