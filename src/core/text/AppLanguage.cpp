/*
 * Decides which language the process speaks and loads its string table. The shipped codes come
 * from the file names in i18n; current() matches the stored choice, then the environment, against
 * them and caches the answer, and installLookup() opens the table of that code. The cache is not
 * cleared again, which is why choose() relaunches the application after changing the setting, and
 * why the choice reader has to be set before the first call of current().
 */
#include "core/text/AppLanguage.h"

#include <unicode/coll.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/platform/Platform.h"
#include "core/platform/Relauncher.h"
#include "core/resources/Resources.h"
#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "core/text/Unicode.h"
#include "platform/settings/SettingsStore.h"

namespace wren {
namespace {

// The mutex guards both other members. Once `current` holds a value the reader is not asked again.
struct LanguageState {
  std::mutex mutex;
  std::function<std::optional<std::string>()> reader;
  std::optional<std::string> current;
};

LanguageState& state() {
  static LanguageState s;
  return s;
}

// "ru_RU.UTF-8@euro" -> "ru_ru"; "pt-BR" -> "pt_br".
std::string canonical(std::string_view pref) {
  // find gives npos, the largest value, for a marker that is absent, so the minimum is the first
  // marker present, and a text with neither is kept whole.
  pref = pref.substr(0, std::min(pref.find('.'), pref.find('@')));
  std::string out = unicode::lower(pref);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

}  // namespace

std::vector<AppLanguage::Language> AppLanguage::listed(std::span<const std::string> codes) {
  std::vector<Language> list;
  for (const auto& code : codes) {
    if (code == "Base") continue;
    list.push_back({code, Platform::languageName(code)});
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale::getDefault(), status));
  if (U_SUCCESS(status) && coll) {
    // Secondary strength ignores letter case but still tells accents apart; names differing only
    // in case compare equal and the stable sort keeps their order.
    coll->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(list.begin(), list.end(), [&](const Language& a, const Language& b) {
      // Each comparison starts with a fresh status, because ICU functions do nothing when handed
      // one that already holds a failure.
      UErrorCode st = U_ZERO_ERROR;
      return coll->compareUTF8(a.name, b.name, st) == UCOL_LESS;
    });
  } else {
    // Without a collator the lower-cased bytes decide, so a name starting with "é" sorts after one
    // starting with "z".
    std::stable_sort(list.begin(), list.end(),
                     [](const Language& a, const Language& b) { return unicode::lower(a.name) < unicode::lower(b.name); });
  }
  return list;
}

const std::vector<AppLanguage::Language>& AppLanguage::available() {
  static const std::vector<Language> list = listed(shippedCodes());
  return list;
}

const std::vector<std::string>& AppLanguage::shippedCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> codes;
    auto dir = Resources::path("i18n");
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return codes;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      const auto& path = entry.path();
      if (path.extension() == ".json" && path.stem() != "Base") codes.push_back(path.stem().string());
    }
    // Directory iteration has no defined order. Sorting makes the list repeatable, which matters
    // because resolve() takes the first code that matches.
    std::sort(codes.begin(), codes.end());
    return codes;
  }();
  return codes;
}

std::vector<std::string> AppLanguage::environmentLanguages(const std::function<const char*(const char*)>& getenv) {
  std::vector<std::string> out;
  // The "C." test covers forms such as "C.UTF-8". Empty items are refused too, so "de::fr" yields
  // just "de" and "fr".
  auto usable = [](std::string_view v) { return !v.empty() && v != "C" && v != "POSIX" && v.substr(0, 2) != "C."; };
  if (const char* list = getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      auto item = rest.substr(0, colon);
      if (usable(item)) out.emplace_back(item);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(var);
    if (v && *v) {
      if (usable(v)) out.emplace_back(v);
      // The first variable that is not empty ends the search even when it names no language:
      // LC_ALL=C hides LANG=de_DE.UTF-8.
      break;
    }
  }
  return out;
}

std::string AppLanguage::resolve(const std::optional<std::string>& chosen, std::span<const std::string> preferences,
                                 std::span<const std::string> codes) {
  // The whole preference is tried against all codes before its language part is. With "pt_BR" and
  // "pt" shipped, "pt-PT" gives "pt"; with "pt_BR" alone it gives nothing, since the part "pt" is
  // compared with whole codes. The result is the code in its shipped spelling, so it can serve as
  // a file name.
  auto match = [&](std::string_view pref) -> std::optional<std::string> {
    std::string want = canonical(pref);
    if (want.empty()) return std::nullopt;
    for (const auto& code : codes)
      if (code != "Base" && canonical(code) == want) return code;
    std::string language = want.substr(0, want.find('_'));
    for (const auto& code : codes)
      if (code != "Base" && canonical(code) == language) return code;
    return std::nullopt;
  };
  if (chosen)
    if (auto m = match(*chosen)) return *m;
  for (const auto& pref : preferences)
    if (auto m = match(pref)) return *m;
  // Returned even when `codes` is empty or has no "en".
  return "en";
}

void AppLanguage::setChoiceReader(std::function<std::optional<std::string>()> reader) {
  auto& s = state();
  std::lock_guard g(s.mutex);
  s.reader = std::move(reader);
}

std::string AppLanguage::current() {
  auto& s = state();
  std::lock_guard g(s.mutex);
  if (!s.current) {
    // The reader runs with the mutex held, so it must not call current() or setChoiceReader(),
    // which lock the same mutex.
    std::optional<std::string> chosen = s.reader ? s.reader() : std::nullopt;
    // The codes alone: naming the languages (and sorting them by name) waits for the picker.
    s.current = resolve(chosen, environmentLanguages([](const char* n) { return std::getenv(n); }), shippedCodes());
  }
  return *s.current;
}

std::optional<std::string> AppLanguage::chosen(const SettingsStore& store) {
  auto list = store.getStrings(choiceKey);
  if (!list || list->empty()) return std::nullopt;
  return list->front();
}

void AppLanguage::choose(std::optional<std::string_view> code, SettingsStore& store, Relauncher& relauncher) {
  auto stored = chosen(store);
  if (code) {
    // The texts are compared as they stand, so "pt-BR" over a stored "pt_BR" counts as a new pick.
    if (stored && *stored == *code) return;
    store.set(choiceKey, SettingsStore::Strings{std::string(*code)});
  } else {
    if (!stored) return;
    store.remove(choiceKey);
  }
  // Comes after the store is changed, so that the new process can find the new choice when it
  // resolves its language.
  relauncher.relaunch();
}

void AppLanguage::installLookup() {
  // The name is built the way shippedCodes() takes it apart, code plus ".json". When no table
  // loads, a null pointer is installed.
  auto table = StringTable::load(Resources::path("i18n") / (current() + ".json"));
  TextLookup::install(table ? std::make_shared<const StringTable>(std::move(*table)) : nullptr);
}

}  // namespace wren
