#pragma once
// The text lookup every user-visible English text passes through, with its second chance for texts
// that carry numbers: "3 devices" is looked up as the template "{0} devices" and the 3 put back. A text
// with a count takes the form its language gives that count ("1 device", "2 devices"; in Russian three
// forms): the code names the English singular and plural, the plural is the key.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/StringTable.h"

namespace wren {

class TextLookup {
 public:
  /// A lookup over `table`; a null table translates nothing.
  explicit TextLookup(std::shared_ptr<const StringTable> table);

  /// The translation of `text`, its outer white space kept; `text` itself when neither the text nor its
  /// number template has an entry, when it is empty or blank, or when it is longer than
  /// `maxKeyLength` user-perceived characters. Never fails; any thread.
  std::string operator()(std::string_view text) const;
  /// The form of the counted text `other` (its English singular `one`) that `count` takes: the table's
  /// form for the category of `count` in the table's language, or, where the table has no entry, `one`
  /// or `other` by the English rule. A number template's second chance counts its one number.
  std::string operator()(std::string_view one, std::string_view other, double count) const;

  /// The template of a text and the number runs it took out: each run (a decimal digit of any script,
  /// then digits, full stops, commas and colons) becomes "{i}" in order.
  struct Template {
    std::string text;
    std::vector<std::string_view> numbers;
  };
  static Template numberTemplate(std::string_view key);

  /// Makes `table` the one `L` reads, for every thread (the interface language is fixed per process;
  /// the composition root installs it once, tests may replace it).
  static void install(std::shared_ptr<const StringTable> table);
  /// The table `L` reads now; null before anything was installed.
  static std::shared_ptr<const StringTable> installed();

  static constexpr std::size_t maxKeyLength = 400;

 private:
  std::shared_ptr<const StringTable> table_;
};

/// Looks `text` up in the installed table (see TextLookup). Any thread.
std::string L(std::string_view text);
/// Looks the counted text `other` up for `count` in the installed table (see TextLookup). Any thread.
std::string L(std::string_view one, std::string_view other, double count);

}  // namespace wren
