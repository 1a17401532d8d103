#pragma once
// The interface language: the languages the application ships (one string table each), which one a
// process speaks, and the user's own pick.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

class Relauncher;
class SettingsStore;

class AppLanguage {
 public:
  struct Language {
    std::string code;  ///< the string table's code, as the resources name it ("en", "ru", "pt_BR")
    std::string name;  ///< the language's own name for itself, first character upper-cased
    bool operator==(const Language&) const = default;
  };

  /// The shipped languages (the tables under the resources' i18n/ folder), sorted by name. Built once
  /// per process on first use; any thread.
  static const std::vector<Language>& available();
  /// The shipped codes alone, "Base" dropped, in code order: what choosing a language needs, without
  /// asking the platform for any language's name. Built once per process on first use; any thread.
  static const std::vector<std::string>& shippedCodes();
  /// The list rule over given codes, in the order the resources list them: "Base" dropped, each named
  /// in its own language, sorted by name ignoring letter case under the user's collation, equal names
  /// keeping their order.
  static std::vector<Language> listed(std::span<const std::string> codes);

  /// The preferred languages of the environment, best first: the colon-separated LANGUAGE list, then
  /// the first of LC_ALL, LC_MESSAGES and LANG that is set; "C" and "POSIX" name no language.
  static std::vector<std::string> environmentLanguages(const std::function<const char*(const char*)>& getenv);

  /// The language a process speaks: the stored choice when one of `codes` matches it, else the first
  /// environment language that matches, else "en". A preference matches a code exactly (letter case,
  /// "-" and "_" aside, encoding and modifier dropped) or by its language part ("ru_RU.UTF-8" gives "ru").
  static std::string resolve(const std::optional<std::string>& chosen, std::span<const std::string> preferences,
                             std::span<const std::string> codes);

  /// The language this process speaks, resolved once on first use from the stored choice (see
  /// `setChoiceReader`), the process environment and the shipped codes. Any thread.
  static std::string current();

  /// Loads the string table of `current()` from the resources and installs it for `L`.
  static void installLookup();

  /// Where `current()` reads the stored choice; set by the composition root before first use.
  static void setChoiceReader(std::function<std::optional<std::string>()> reader);

  /// The settings key of the stored choice: a list of codes, the first of which counts.
  static constexpr std::string_view choiceKey = "AppleLanguages";
  /// The code the user picked in the app, or nothing when the app follows the environment (no value,
  /// a value that is not a list of texts, or an empty list). Read anew on every call; any thread.
  static std::optional<std::string> chosen(const SettingsStore& store);
  /// Stores a new pick (a one-element list; nothing means follow the environment again) and relaunches
  /// the application so that it takes effect. A pick equal to the stored one, or nothing while nothing
  /// is stored, does nothing at all. UI thread.
  static void choose(std::optional<std::string_view> code, SettingsStore& store, Relauncher& relauncher);
};

}  // namespace wren
