#include "core/platform/Platform.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/env/Environment.h"
#include "core/platform/SystemActions.h"
#include "core/text/AppLanguage.h"
#include "core/text/Unicode.h"

namespace wren {
namespace {

// An empty right-hand side: the thing is not named at all (there is no sign-in with that provider here).
constexpr std::array<Platform::Word, 15> kWords{{
    {"This Mac", "This computer"},
    {"Mac", "computer"},
    {"Macs", "computers"},
    {"macOS", "Linux"},
    {"Finder", "Files"},
    {"System Settings", "Settings"},
    {"Dock", "taskbar"},
    {"menu bar", "tray"},
    {"Applications folder", "applications folder"},
    {"Touch ID", "fingerprint reader"},
    {"iPhone", "computer"},
    {"iPad", "computer"},
    {"iOS", "Linux"},
    {"phone", "computer"},
    {"Apple", ""},
}};

// Texts firmware vendors leave in DMI fields they did not fill in.
constexpr std::string_view kFillers[] = {
    "to be filled by o.e.m.", "to be filled by oem", "default string", "not applicable", "not specified",
    "not available", "none", "n/a", "na", "system product name", "system version", "system family",
    "type1productfamily", "type1family", "oem", "o.e.m.", "invalid", "unknown", "undefined", "empty",
    "default", "product family", "product version", "chassis version", "standard", "x.x", "xx",
};

std::string readDmi(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string s;
  // DMI strings are short; a bound keeps a strange file from being read whole.
  s.resize(256);
  in.read(s.data(), static_cast<std::streamsize>(s.size()));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

// Printable text with runs of white space collapsed to single spaces.
std::string clean(std::string_view raw) {
  std::string out;
  bool space = false;
  for (std::size_t p = 0; p < raw.size();) {
    char32_t c = unicode::next(raw, p);
    if (unicode::isSpace(c) || c < 0x20 || c == 0x7F || c == 0xFFFD) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    unicode::append(out, c);
  }
  return out;
}

bool usable(const std::string& value) {
  if (value.empty()) return false;
  std::string folded = unicode::lower(value);
  for (auto f : kFillers)
    if (folded == f) return false;
  bool letters = false, digits = false;
  for (char ch : value) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || static_cast<unsigned char>(ch) >= 0x80) letters = true;
    if (ch >= '0' && ch <= '9') digits = true;
  }
  if (!letters) return false;  // "0123456789", "1.0"
  // A single token carrying digits is a model number ("20XWCTO1WW", "pc-q35-7.2"), not a name.
  if (digits && value.find(' ') == std::string::npos) return false;
  return true;
}

}  // namespace

std::string Platform::labelFrom(std::string_view productFamily, std::string_view productVersion) {
  constexpr std::size_t kMaxLabel = 64;
  for (auto raw : {productFamily, productVersion}) {
    std::string value = clean(raw);
    if (!usable(value)) continue;
    if (unicode::graphemeCount(value) > kMaxLabel) continue;
    return value;
  }
  return std::string(genericLabel);
}

std::string Platform::deviceLabel(const std::filesystem::path& dmiDirectory) {
  return labelFrom(readDmi(dmiDirectory / "product_family"), readDmi(dmiDirectory / "product_version"));
}

std::string Platform::deviceLabel() { return deviceLabel("/sys/class/dmi/id"); }

std::span<const Platform::Word> Platform::words() { return kWords; }

std::string Platform::languageName(std::string_view code) {
  std::string id(code);
  icu::Locale locale(id.c_str());
  icu::UnicodeString name;
  locale.getDisplayName(locale, name);
  std::string utf8;
  name.toUTF8String(utf8);
  // ICU echoes the identifier back when it knows no name for it.
  if (utf8.empty() || utf8 == id) return unicode::capitalizeFirst(code);
  return unicode::capitalizeFirst(utf8);
}

std::string Platform::appLanguageName() { return languageName(AppLanguage::current()); }

namespace {

// Asking for an action where the composition root gave none is a wiring fault: it fails loudly
// rather than leaving the user clicking a button that does nothing.
SystemActions& requireActions(const Environment& env, const char* what) {
  if (!env.actions) throw std::logic_error(std::string("no system actions in the environment for ") + what);
  return *env.actions;
}

}  // namespace

void Platform::copy(const Environment& env, const std::string& text) { requireActions(env, "copy").copy(text); }

void Platform::open(const Environment& env, const std::string& url) {
  if (!isOpenable(url)) return;
  requireActions(env, "open").open(url);
}

void Platform::openLanguageSettings(const Environment& env) {
  requireActions(env, "openLanguageSettings").openLanguageSettings();
}

bool Platform::isOpenable(std::string_view url) {
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = unicode::lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "https") return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
  if (scheme == "mailto") return !rest.empty();
  return false;
}

}  // namespace wren
