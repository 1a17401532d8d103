#pragma once
// The facts in which this desktop build differs from the phone layout it shares screens with: the
// label under which the service knows this computer, the platform name it sends, the word for this
// kind of device, the interface language's own name, and the three system actions.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace wren {

struct Environment;

class Platform {
 public:
  /// The label of this computer: its product family, else its product version, from the firmware's
  /// DMI table; filler texts and bare model numbers are skipped; else `genericLabel`. Read anew on
  /// every call; no computer name, user name or serial number ever enters it. Any thread.
  static std::string deviceLabel();
  /// The same over the DMI files of `dmiDirectory` (normally /sys/class/dmi/id).
  static std::string deviceLabel(const std::filesystem::path& dmiDirectory);
  /// The rule itself, over the two DMI values (empty when unreadable).
  static std::string labelFrom(std::string_view productFamily, std::string_view productVersion);

  /// The platform name the service sees.
  static constexpr std::string_view apiName = "linux";
  /// The word for this kind of device in texts ("This computer").
  static constexpr std::string_view deviceWord = "computer";
  /// The label when the firmware names nothing usable.
  static constexpr std::string_view genericLabel = "Linux computer";

  /// The desktop and phone words of the original texts and the words this build's texts use instead
  /// (empty: not named at all). Texts are written with the right-hand words at their source; nothing
  /// is ever substituted at run time, so no place name that merely contains a left-hand word can be
  /// touched. Whole words, letter case as written.
  struct Word {
    std::string_view original;
    std::string_view here;
  };
  static std::span<const Word> words();

  /// The interface language's name in that language, first character upper-cased ("Русский").
  static std::string appLanguageName();
  /// The same for any localisation code; the code itself when no name is known.
  static std::string languageName(std::string_view code);

  /// The system actions go to the environment's `actions`, which the composition root sets from the
  /// UI layer. Where it set none, every action throws `std::logic_error` (a refused URL is still
  /// refused silently first).
  /// Puts `text` on the clipboard. UI thread.
  static void copy(const Environment& env, const std::string& text);
  /// Opens `url` when `isOpenable` accepts it; refuses every other address silently. UI thread.
  static void open(const Environment& env, const std::string& url);
  /// Opens the desktop's language settings. UI thread.
  static void openLanguageSettings(const Environment& env);
  /// Only https and mailto addresses, with no white space or control character anywhere, are opened:
  /// a link from a service text can never start a local program or open a file.
  static bool isOpenable(std::string_view url);
};

}  // namespace wren
