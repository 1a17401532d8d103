// The texts of the application as its sources and string tables hold them: every text a screen shows
// uses this system's words, every lookup gets a whole template (numbers and names are filled in after
// it), every text the code looks up has an entry in the English table, and every shipped language
// translates all of that table with the same placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/CoreResources.h"
#include "core/platform/Platform.h"
#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "core/text/Unicode.h"

namespace wren {
namespace textSourcesTest {
namespace {

namespace fs = std::filesystem;

bool isIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `text` with its comments blanked to spaces (line breaks kept, so offsets and line numbers hold);
// string and character literals are kept as they are.
std::string blankComments(std::string_view text) {
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
      continue;
    }
    if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      const std::size_t end = out.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
      for (; i < stop; ++i)
        if (out[i] != '\n') out[i] = ' ';
      continue;
    }
    if (c == 'R' && i + 1 < out.size() && out[i + 1] == '"' && (i == 0 || !isIdentChar(out[i - 1]))) {
      // A raw string: R"delim( ... )delim".
      const std::size_t open = out.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string close = ")" + out.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = out.find(close, open);
      i = end == std::string::npos ? out.size() : end + close.size();
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      // A digit separator (1'000) is no quote.
      if (c == '\'' && i > 0 && out[i - 1] >= '0' && out[i - 1] <= '9') {
        ++i;
        continue;
      }
      for (++i; i < out.size() && out[i] != c && out[i] != '\n'; ++i)
        if (out[i] == '\\') ++i;
      ++i;
      continue;
    }
    ++i;
  }
  return out;
}

void appendUtf8(std::string& out, unsigned long cp) {
  unicode::append(out, static_cast<char32_t>(cp));
}

// The literal that opens at `at` (a '"' or '\''), its escapes decoded; `end` is set past it.
std::string literalAt(std::string_view code, std::size_t at, std::size_t& end) {
  const char quote = code[at];
  if (quote == '"' && at > 0 && code[at - 1] == 'R' && (at < 2 || !isIdentChar(code[at - 2]))) {
    // A raw string: R"delim( ... )delim", taken as it stands.
    const std::size_t open = code.find('(', at);
    if (open != std::string_view::npos) {
      const std::string close = ")" + std::string(code.substr(at + 1, open - at - 1)) + "\"";
      const std::size_t stop = code.find(close, open);
      if (stop != std::string_view::npos) {
        end = stop + close.size();
        return std::string(code.substr(open + 1, stop - open - 1));
      }
    }
  }
  std::string out;
  std::size_t i = at + 1;
  while (i < code.size() && code[i] != quote && code[i] != '\n') {
    if (code[i] != '\\' || i + 1 >= code.size()) {
      out += code[i++];
      continue;
    }
    const char e = code[i + 1];
    const std::size_t digits = e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits && i + 2 + digits <= code.size()) {
      appendUtf8(out, std::stoul(std::string(code.substr(i + 2, digits)), nullptr, 16));
      i += 2 + digits;
      continue;
    }
    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    i += 2;
  }
  end = i + 1;
  return out;
}

// The text between the parenthesis at `open` and its partner, literals skipped over.
std::string_view argumentAt(std::string_view code, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '\'' || c == '`') {
      std::size_t end = i;
      literalAt(code, i, end);
      i = end - 1;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return code.substr(open + 1, i - open - 1);
    }
  }
  return {};
}

// The parts of a call's argument list, split at its top-level commas.
std::vector<std::string_view> argumentParts(std::string_view arg) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c == '"' || c == '\'' || c == '`') {
      std::size_t end = i;
      literalAt(arg, i, end);
      i = end - 1;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      out.push_back(arg.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(arg.substr(start));
  return out;
}

// The literals of a lookup's argument that are its key: those at its top level or inside a plain
// string conversion, adjacent literals joined ("a" "b" is one text).
std::vector<std::string> keyLiterals(std::string_view arg) {
  static const std::set<std::string, std::less<>> conversions{"",
                                                              "std::string_view",
                                                              "std::string",
                                                              "string_view",
                                                              "QStringLiteral",
                                                              "QString::fromUtf8",
                                                              "QLatin1String"};
  std::vector<std::string> out;
  std::vector<bool> counted{true};  // per open parenthesis: do literals inside it count
  bool joining = false;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c == '"' || c == '\'') {
      std::size_t end = i;
      std::string text = literalAt(arg, i, end);
      if (counted.back()) {
        if (joining)
          out.back() += text;
        else
          out.push_back(std::move(text));
        joining = true;
      }
      i = end - 1;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t') continue;
    joining = false;
    if (c == '(') {
      std::size_t s = i;
      while (s > 0 && (isIdentChar(arg[s - 1]) || arg[s - 1] == ':')) --s;
      counted.push_back(counted.back() && conversions.count(arg.substr(s, i - s)) > 0);
    } else if (c == ')' && counted.size() > 1) {
      counted.pop_back();
    }
  }
  return out;
}

// Whether a lookup's argument builds its text: a concatenation, a number turned into text, or a
// filled template. Literals themselves are not looked into.
bool composes(std::string_view arg) {
  std::string code;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '"' || arg[i] == '\'') {
      std::size_t end = i;
      literalAt(arg, i, end);
      code += "\"\"";
      i = end - 1;
    } else if (arg[i] == '`') {
      return true;  // a script template literal
    } else {
      code += arg[i];
    }
  }
  for (std::size_t at = code.find('+'); at != std::string::npos; at = code.find('+', at + 2)) {
    const bool increment = (at + 1 < code.size() && code[at + 1] == '+') || (at > 0 && code[at - 1] == '+');
    if (!increment) return true;
  }
  for (std::string_view call : {"to_string(", ".arg(", "QString::number(", "std::format(", "fill(",
                                "toFixed(", "toString(", "sprintf("})
    if (code.find(call) != std::string::npos) return true;
  return false;
}

struct Lookup {
  std::size_t at;        // offset of the argument's opening parenthesis
  std::string_view arg;  // the argument's text: of a counted lookup, its plural (the key)
  std::string_view one;  // of a counted lookup (singular, plural, count), its singular; else empty
};

// The lookups of one source file: `L(...)`, the file's own one-line wrappers around it, a lookup
// handed in as `l`, and the interface's `Language.l(...)`.
std::vector<Lookup> lookups(std::string_view code, bool qml) {
  std::set<std::string, std::less<>> names;
  if (qml) {
    names.insert("Language.l");
  } else {
    names.insert("L");
    // A lookup function handed in as a parameter named `l`.
    if (code.find("Lookup& l") != std::string::npos ||
        code.find("(std::string_view)>& l") != std::string::npos)
      names.insert("l");
    // One-line wrappers: `std::string look(std::string_view s) { return L(s); }`.
    for (std::size_t at = code.find("(std::string_view "); at != std::string::npos;
         at = code.find("(std::string_view ", at + 1)) {
      const std::size_t body = code.find('{', at);
      const std::size_t stop = code.find('}', at);
      if (body == std::string::npos || stop == std::string::npos || stop - at > 120) continue;
      const std::string_view inside = code.substr(body, stop - body);
      const std::size_t call = inside.find("L(");
      if (inside.find("return") == std::string::npos || call == std::string::npos ||
          isIdentChar(inside[call - 1]))
        continue;
      std::size_t s = at;
      while (s > 0 && isIdentChar(code[s - 1])) --s;
      if (s < at) names.insert(std::string(code.substr(s, at - s)));
    }
  }
  std::vector<Lookup> out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '\'' || c == '`') {
      if (c == '\'' && i > 0 && code[i - 1] >= '0' && code[i - 1] <= '9') continue;
      std::size_t end = i;
      literalAt(code, i, end);
      i = end - 1;
      continue;
    }
    if (c != '(' || i == 0) continue;
    std::size_t s = i;
    while (s > 0 && (isIdentChar(code[s - 1]) || code[s - 1] == '.')) --s;
    std::string_view name = code.substr(s, i - s);
    // A member call (`x.L(`, `a->look(`) or a qualified one is another function.
    if (!qml && s > 0 && (code[s - 1] == '>' || code[s - 1] == ':')) continue;
    if (!qml && name.find('.') != std::string_view::npos) continue;
    if (!names.count(name)) continue;
    // A declaration of a wrapper (`std::string look(std::string_view s)`) is no call.
    const std::string_view arg = argumentAt(code, i);
    if (arg.starts_with("std::string_view ") || arg.starts_with("const ")) continue;
    // A counted text: its English singular, its plural and the count.
    if (const auto parts = argumentParts(arg); parts.size() == 3) {
      out.push_back({i, parts[1], parts[0]});
      continue;
    }
    out.push_back({i, arg, {}});
  }
  return out;
}

struct SourceFile {
  std::string path;  // relative to the source tree
  std::string code;  // comments blanked
  bool qml = false;
};

int lineOf(const SourceFile& f, std::size_t at) {
  return 1 +
         static_cast<int>(std::count(f.code.begin(), f.code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

fs::path sourceTree() {
  const char* source = std::getenv("WREN_SOURCE_DIR");
  return source && *source ? fs::path(source) : test::sourceResources().parent_path();
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<SourceFile> sources() {
  std::vector<SourceFile> out;
  const fs::path root = sourceTree() / "src";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".qml") continue;
    out.push_back({fs::relative(entry.path(), sourceTree()).string(), blankComments(readAll(entry.path())),
                   ext == ".qml"});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return out;
}

// ---- The platform's words

// The Latin words come from the platform table; a Russian text may carry the original's "menu bar" in
// its own words.
struct Refusal {
  std::string word;
  bool anyCase = false;
};

std::vector<Refusal> refusedWords() {
  std::vector<Refusal> out;
  for (const auto& w : Platform::words())
    if (w.original != w.here)
      out.push_back({std::string(w.original), w.original == "phone" || w.original == "menu bar"});
  for (const char* ru : {"строка меню", "строке меню", "строку меню", "строкой меню", "строки меню", "айфон",
                         "этом телефоне", "этого телефона", "этот телефон"})
    out.push_back({ru, true});
  return out;
}

// Texts that name a provider without offering it here: the sign-in an account was made with elsewhere,
// and the platform-account button that no screen of this build shows.
constexpr std::string_view kNamedFacts[] = {"Apple sign-in", "Continue with Apple"};

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The refused words `text` holds as whole words.
std::vector<std::string> platformWordsIn(std::string text) {
  for (auto named : kNamedFacts)
    for (auto at = text.find(named); at != std::string::npos; at = text.find(named))
      text.erase(at, named.size());
  std::vector<std::string> out;
  const std::string lower = asciiLower(text);
  for (const auto& r : refusedWords()) {
    const std::string& hay = r.anyCase ? lower : text;
    const std::string needle = r.anyCase ? asciiLower(r.word) : r.word;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
      const bool startsWord = at == 0 || !isIdentChar(hay[at - 1]);
      const std::size_t after = at + needle.size();
      const bool endsWord = after >= hay.size() || !isIdentChar(hay[after]);
      if (startsWord && endsWord) {
        out.push_back(r.word);
        break;
      }
    }
  }
  return out;
}

// A wire name, key, icon or file name rather than a text: one lower-case token.
bool isToken(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' || c == '/';
  });
}

// Every literal of a source file with its offset; adjacent C++ literals joined.
std::vector<std::pair<std::size_t, std::string>> literals(const SourceFile& f) {
  std::vector<std::pair<std::size_t, std::string>> out;
  const std::string& code = f.code;
  bool joining = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || (c == '\'' && f.qml)) {
      std::size_t end = i;
      std::string text = literalAt(code, i, end);
      if (joining && !f.qml)
        out.back().second += text;
      else
        out.emplace_back(i, std::move(text));
      joining = true;
      i = end - 1;
      continue;
    }
    if (c == '\'' && !f.qml) {  // a character literal
      if (i > 0 && code[i - 1] >= '0' && code[i - 1] <= '9') continue;
      std::size_t end = i;
      literalAt(code, i, end);
      i = end - 1;
      continue;
    }
    if (c != ' ' && c != '\n' && c != '\t') joining = false;
  }
  return out;
}

bool isIncludeLine(const SourceFile& f, std::size_t at) {
  const std::size_t start = f.code.rfind('\n', at);
  const std::string_view line = std::string_view(f.code).substr(start == std::string::npos ? 0 : start + 1);
  return line.starts_with("#include") || line.starts_with("import ");
}

// ---- The string tables

// One entry of a table: its key and its text, or a counted text's forms by plural category.
struct TableEntry {
  std::string key;
  std::string text;                                        // a counted text's "other" form
  std::vector<std::pair<std::string, std::string>> forms;  // empty for an uncounted text
  // Every text of the entry: its one text, or each form.
  std::vector<std::string> texts() const {
    if (forms.empty()) return {text};
    std::vector<std::string> out;
    for (const auto& [category, form] : forms) out.push_back(form);
    return out;
  }
};

std::vector<TableEntry> tableEntries(const fs::path& file) {
  // The tables are flat objects of texts, one entry a line; the parser of the application reads them.
  auto table = StringTable::load(file);
  EXPECT_TRUE(table) << file;
  std::vector<TableEntry> out;
  const std::string all = readAll(file);
  std::size_t i = 0;
  // The literal after `at`'s colon, or nothing when `at` is not followed by one.
  auto valueAfter = [&](std::size_t at, std::size_t& end) -> std::optional<std::string> {
    const std::size_t colon = all.find_first_not_of(" \t", at);
    if (colon == std::string::npos || all[colon] != ':') return std::nullopt;
    const std::size_t value = all.find('"', colon);
    return literalAt(all, value, end);
  };
  while ((i = all.find('"', i)) != std::string::npos) {
    std::size_t end = i;
    TableEntry e;
    e.key = literalAt(all, i, end);
    const std::size_t colon = all.find_first_not_of(" \t", end);
    if (colon == std::string::npos || all[colon] != ':') {
      i = end;
      continue;
    }
    const std::size_t value = all.find_first_not_of(" \t", colon + 1);
    if (value != std::string::npos && all[value] == '{') {
      // A counted text's forms, on the entry's one line: "category": "form" members up to the brace.
      std::size_t at = all.find_first_not_of(" \t", value + 1);
      while (at != std::string::npos && all[at] == '"') {
        std::string category = literalAt(all, at, end);
        auto form = valueAfter(end, end);
        if (!form) break;
        if (category == "other") e.text = *form;
        e.forms.emplace_back(std::move(category), std::move(*form));
        at = all.find_first_not_of(" \t", end);
        if (at != std::string::npos && all[at] == ',') at = all.find_first_not_of(" \t", at + 1);
      }
      i = at == std::string::npos ? all.size() : at + 1;
    } else {
      e.text = literalAt(all, all.find('"', colon), end);
      i = end;
    }
    out.push_back(std::move(e));
  }
  if (table) {
    EXPECT_EQ(out.size(), table->size())
        << file << ": a key appears twice or the file is not one entry a line";
  }
  return out;
}

// The placeholders of a text, in order of appearance: "{0}" and "%1" alike.
std::multiset<std::string> placeholders(std::string_view s) {
  std::multiset<std::string> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      if (j > i + 1 && j < s.size() && s[j] == '}') out.insert(std::string(s.substr(i, j - i + 1)));
    } else if (s[i] == '%' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '9') {
      out.insert(std::string(s.substr(i, 2)));
    }
  }
  return out;
}

fs::path tablesDir() {
  return test::sourceResources() / "i18n";
}

// The keys the code looks up as literals, with where each is looked up first.
std::map<std::string, std::string> lookedUpKeys(const std::vector<SourceFile>& files) {
  std::map<std::string, std::string> out;
  auto add = [&](const std::string& key, const SourceFile& f, std::size_t at) {
    const bool letters =
        std::any_of(key.begin(), key.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    if (!letters || isToken(key)) return;
    out.emplace(std::string(unicode::trim(key)), f.path + ":" + std::to_string(lineOf(f, at)));
  };
  // The QML properties a component looks up (`Language.l(title)`, `Language.l(row.title ?? "")`):
  // a literal given to such a property anywhere is a looked-up text too.
  std::set<std::string, std::less<>> properties;
  for (const auto& f : files) {
    for (const auto& l : lookups(f.code, f.qml)) {
      // A built text's pieces are no keys (the lookup rule refuses it on its own).
      if (!composes(l.arg))
        for (const auto& key : keyLiterals(l.arg)) add(key, f, l.at);
      if (!f.qml) continue;
      std::string_view a = unicode::trim(l.arg);
      if (const auto q = a.find("??"); q != std::string_view::npos) a = unicode::trim(a.substr(0, q));
      if (a.empty() || !std::all_of(a.begin(), a.end(), [](char c) { return isIdentChar(c) || c == '.'; }))
        continue;
      const auto dot = a.rfind('.');
      properties.insert(std::string(dot == std::string_view::npos ? a : a.substr(dot + 1)));
    }
  }
  for (const auto& f : files) {
    if (!f.qml) continue;
    // The texts of a list the interface shows row by row (`model: ["Cancel", "Authenticate"]`, a
    // page's `property var kept: [...]`).
    int brackets = 0;
    for (std::size_t i = 0; i < f.code.size(); ++i) {
      const char c = f.code[i];
      if (c == '"' || c == '\'' || c == '`') {
        std::size_t end = i;
        std::string text = literalAt(f.code, i, end);
        if (brackets > 0 && c != '`') add(text, f, i);
        i = end - 1;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']' && brackets > 0) {
        --brackets;
      }
    }
    for (std::size_t i = 0; i < f.code.size(); ++i) {
      if (!isIdentChar(f.code[i]) || (i > 0 && (isIdentChar(f.code[i - 1]) || f.code[i - 1] == '.')))
        continue;
      std::size_t e = i;
      while (e < f.code.size() && isIdentChar(f.code[e])) ++e;
      const std::string_view name = std::string_view(f.code).substr(i, e - i);
      std::size_t colon = f.code.find_first_not_of(" \t", e);
      if (colon == std::string::npos || f.code[colon] != ':' || !properties.count(name)) {
        i = e - 1;
        continue;
      }
      // The value up to the end of its line or statement: a literal, or a choice between literals.
      std::size_t stop = colon + 1;
      while (stop < f.code.size() && f.code[stop] != '\n' && f.code[stop] != ';' && f.code[stop] != '}') {
        if (f.code[stop] == '"' || f.code[stop] == '\'') {
          std::size_t end = stop;
          literalAt(f.code, stop, end);
          stop = end;
        } else {
          ++stop;
        }
      }
      const std::string_view value = std::string_view(f.code).substr(colon + 1, stop - colon - 1);
      if (!composes(value) && value.find('(') == std::string_view::npos)
        for (const auto& key : keyLiterals(value)) add(key, f, colon);
      i = stop - 1;
    }
  }
  return out;
}

// ---- The scanner itself

TEST(TextSources, TheScanFindsLookupsKeysAndComposedTexts) {
  struct Case {
    const char* code;
    bool qml;
    std::vector<std::string> keys;
    bool composed;
  };
  const Case cases[] = {
      {R"(L("Connected"))", false, {"Connected"}, false},
      {R"(L(on ? "On" : "Off"))", false, {"On", "Off"}, false},
      {R"(L("Two " "parts"))", false, {"Two parts"}, false},
      {R"(L("Caf\u00e9"))", false, {"Caf\u00e9"}, false},
      {R"(L(another ? kShort : std::string_view("Not protected")))", false, {"Not protected"}, false},
      {R"(L(countryName("de")))", false, {}, false},
      {R"(L(std::to_string(n) + " skip the VPN"))", false, {" skip the VPN"}, true},
      {R"(L("Step " + std::to_string(n)))", false, {"Step "}, true},
      {R"(L(L(fix->title) + "."))", false, {"."}, true},
      {R"(L(error.message))", false, {}, false},
      {R"(x.L("member"); URL("https://x"); a->L("member"))", false, {}, false},
      {R"(std::string look(std::string_view s) { return L(s); } look("Wrapped"))", false, {"Wrapped"}, false},
      {R"(Text { text: Language.l("Show in tray") })", true, {"Show in tray"}, false},
      {R"(Text { text: Language.l("Step " + n) })", true, {"Step "}, true},
      {R"(Text { text: Language.l(`Step ${n}`) })", true, {}, true},
      {R"(Text { text: Language.l("%1 of %2").arg(a).arg(b) })", true, {"%1 of %2"}, false},
      {R"(L("{0} device", "{0} devices", n))", false, {"{0} devices"}, false},
      {R"(L("{0} device", "{0} devices", f(a, b)))", false, {"{0} devices"}, false},
      {R"(Text { text: Language.l("%1 site", "%1 sites", n).arg(n) })", true, {"%1 sites"}, false},
      {R"(Text { text: Language.l(look.line) })", true, {}, false},
      {"// L(\"in a comment\")\nL(\"real\")", false, {"real"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string code = blankComments(c.code);
    std::vector<std::string> keys;
    bool composed = false;
    for (const auto& l : lookups(code, c.qml)) {
      for (auto& k : keyLiterals(l.arg)) keys.push_back(k);
      composed = composed || composes(l.arg);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(composed, c.composed);
  }
  EXPECT_EQ(placeholders("{0} of {1}, %1 {0}"), (std::multiset<std::string>{"%1", "{0}", "{0}", "{1}"}));
  EXPECT_EQ(platformWordsIn("Open the Mac menu bar"), (std::vector<std::string>{"Mac", "menu bar"}));
  EXPECT_TRUE(platformWordsIn("North Macedonia, AppleLanguages, Dockyard, microphones").empty());
  EXPECT_EQ(platformWordsIn("Never leaves this Phone"), std::vector<std::string>{"phone"});
  EXPECT_TRUE(platformWordsIn("Apple sign-in").empty());
  EXPECT_EQ(platformWordsIn("Google, Apple or email"), std::vector<std::string>{"Apple"});
}

// ---- The rules over the application's own sources and tables

TEST(TextSources, NoScreenTextUsesTheOriginalPlatformsWords) {
  const auto files = sources();
  ASSERT_GT(files.size(), 200u);
  int texts = 0;
  for (const auto& f : files) {
    // The table of the words themselves.
    if (f.path == "src/core/platform/Platform.cpp") continue;
    for (const auto& [at, text] : literals(f)) {
      if (isToken(text) || isIncludeLine(f, at)) continue;
      ++texts;
      for (const auto& word : platformWordsIn(text))
        ADD_FAILURE() << f.path << ":" << lineOf(f, at) << ": \"" << word << "\" in \"" << text << "\"";
    }
  }
  EXPECT_GT(texts, 1000);
  for (const auto& entry : fs::directory_iterator(tablesDir())) {
    if (entry.path().extension() != ".json") continue;
    for (const auto& e : tableEntries(entry.path())) {
      if (std::find(std::begin(kNamedFacts), std::end(kNamedFacts), e.key) != std::end(kNamedFacts)) continue;
      for (const auto& word : platformWordsIn(e.key))
        ADD_FAILURE() << entry.path().filename() << ": \"" << word << "\" in the key \"" << e.key << "\"";
      for (const auto& value : e.texts())
        for (const auto& word : platformWordsIn(value))
          ADD_FAILURE() << entry.path().filename() << ": \"" << word << "\" in \"" << value << "\"";
    }
  }
}

TEST(TextSources, EveryLookupGetsAWholeTemplate) {
  int seen = 0;
  for (const auto& f : sources()) {
    for (const auto& l : lookups(f.code, f.qml)) {
      ++seen;
      if (composes(l.arg) || composes(l.one))
        ADD_FAILURE() << f.path << ":" << lineOf(f, l.at)
                      << ": a text built before its lookup: " << std::string(l.one) << std::string(l.arg);
    }
    if (f.qml) continue;
    // A Qt text with "%1" slots filled in C++ reaches the screen's lookup already filled. The scene
    // graph's report and the tray's bus name are no texts of a screen.
    if (f.path.ends_with("SceneGraphChoice.cpp") || f.path.ends_with("TrayStatusItem.cpp")) continue;
    for (const auto& [at, text] : literals(f)) {
      if (placeholders(text).empty() || text.find('%') == std::string::npos) continue;
      const std::size_t end = f.code.find(')', f.code.find('"', at + 1));
      if (end != std::string::npos && f.code.compare(end + 1, 5, ".arg(") == 0)
        ADD_FAILURE() << f.path << ":" << lineOf(f, at) << ": \"" << text
                      << "\" is filled before a screen looks it up";
    }
  }
  EXPECT_GT(seen, 300);
}

TEST(TextSources, TheEnglishTableHoldsEveryLookedUpText) {
  const auto english = tableEntries(tablesDir() / "en.json");
  std::set<std::string, std::less<>> keys;
  for (const auto& e : english) {
    keys.insert(e.key);
    EXPECT_EQ(e.key, e.text) << "the English table shows its keys as they are (a counted text's plural)";
  }
  const auto looked = lookedUpKeys(sources());
  EXPECT_GT(looked.size(), 250u);
  for (const auto& [key, where] : looked) {
    if (keys.count(key) || keys.count(TextLookup::numberTemplate(key).text)) continue;
    ADD_FAILURE() << where << ": \"" << key << "\" is not in en.json";
  }
}

TEST(TextSources, EveryShippedLanguageTranslatesTheWholeEnglishTable) {
  std::map<std::string, TableEntry, std::less<>> english;
  for (auto& e : tableEntries(tablesDir() / "en.json")) english.emplace(e.key, e);
  int languages = 0;
  for (const auto& entry : fs::directory_iterator(tablesDir())) {
    if (entry.path().extension() != ".json" || entry.path().stem() == "en") continue;
    ++languages;
    const std::string lang = entry.path().stem().string();
    std::map<std::string, TableEntry, std::less<>> table;
    for (auto& e : tableEntries(entry.path())) table.emplace(e.key, e);
    int missing = 0;
    for (const auto& [key, e] : english) {
      const auto it = table.find(key);
      if (it == table.end() || unicode::trim(it->second.text).empty()) {
        if (++missing <= 40) ADD_FAILURE() << lang << " lacks \"" << key << "\"";
        continue;
      }
      for (const auto& text : it->second.texts())
        EXPECT_EQ(placeholders(key), placeholders(text)) << lang << ": \"" << key << "\" -> \"" << text << "\"";
    }
    EXPECT_EQ(missing, 0) << lang << ": " << missing << " of " << english.size() << " texts untranslated";
    for (const auto& [key, value] : table)
      EXPECT_TRUE(english.count(key))
          << lang << " translates \"" << key << "\", which the English table lacks";
  }
  EXPECT_GE(languages, 1);
}

// The literal a message argument holds: a literal (or a string conversion of one), or the name of a
// constant the file defines as one. Nothing for anything else.
std::optional<std::string> messageLiteral(const SourceFile& f, std::string_view part) {
  part = unicode::trim(part);
  if (const auto keys = keyLiterals(part); keys.size() == 1 && !composes(part)) return keys.front();
  if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentChar)) return std::nullopt;
  // `constexpr const char* name = "...";` or `const std::string name = "...";`
  const std::string code = f.code;
  for (std::size_t at = code.find(part); at != std::string::npos; at = code.find(part, at + 1)) {
    if ((at > 0 && isIdentChar(code[at - 1])) || isIdentChar(code[at + part.size()])) continue;
    const std::size_t eq = code.find_first_not_of(" \t", at + part.size());
    if (eq == std::string::npos || code[eq] != '=') continue;
    const std::size_t quote = code.find_first_not_of(" \t", eq + 1);
    if (quote == std::string::npos || code[quote] != '"') continue;
    std::size_t end = quote;
    return literalAt(code, quote, end);
  }
  return std::nullopt;
}

// The messages of the sources that a screen can show: the message an API error is made with (thrown or
// returned: the model looks it up where it shows it), and the texts a function of a reason or message
// returns. Each with where it is.
std::vector<std::pair<std::string, std::string>> screenMessages(const std::vector<SourceFile>& files) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : files) {
    // The platform layer's errors are for the log; the snapshot tool's fixture for its pictures.
    if (f.qml || f.path.starts_with("src/platform/") || f.path.starts_with("src/ui/snapshot/")) continue;
    const std::string& code = f.code;
    auto take = [&](std::size_t at, std::string_view part) {
      if (auto text = messageLiteral(f, part)) out.emplace_back(*text, f.path + ":" + std::to_string(lineOf(f, at)));
    };
    // ApiError(status, code, message), ApiError::network(message), ApiError::decode(status, body, fallback).
    for (const std::string_view call : {"ApiError(", "ApiError::network(", "ApiError::decode("}) {
      for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        if (at > 0 && (isIdentChar(code[at - 1]) || (call == "ApiError(" && code[at - 1] == ':'))) continue;
        const std::size_t open = at + call.size() - 1;
        const auto parts = argumentParts(argumentAt(code, open));
        const std::size_t index = call == "ApiError::network(" ? 0 : 2;
        if (parts.size() > index) take(at, parts[index]);
      }
    }
    // `return "..."` in a function named for a reason or a message.
    for (std::size_t at = code.find("return \""); at != std::string::npos; at = code.find("return \"", at + 1)) {
      if (at > 0 && isIdentChar(code[at - 1])) continue;
      // The definition the statement is in: the last line before it that starts at the margin with a call.
      std::size_t line = code.rfind('\n', at);
      std::string_view name;
      while (line != std::string::npos && line > 0) {
        const std::size_t start = code.rfind('\n', line - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string_view text = std::string_view(code).substr(from, line - from);
        line = start;
        if (text.empty() || text[0] == ' ' || text[0] == '}' || text[0] == '#' || text.find('(') == std::string_view::npos)
          continue;
        std::size_t paren = text.find('(');
        std::size_t s = paren;
        while (s > 0 && isIdentChar(text[s - 1])) --s;
        name = text.substr(s, paren - s);
        break;
      }
      const std::string lower = asciiLower(name);
      if (lower.find("reason") == std::string::npos && lower.find("message") == std::string::npos) continue;
      std::size_t end = at;
      const std::string text = literalAt(code, at + 7, end);
      if (!isToken(unicode::trim(text))) out.emplace_back(text, f.path + ":" + std::to_string(lineOf(f, at)));
    }
  }
  return out;
}

TEST(TextSources, EveryMessageAScreenCanShowIsInTheTable) {
  std::set<std::string, std::less<>> keys;
  for (const auto& e : tableEntries(tablesDir() / "en.json")) keys.insert(e.key);
  const auto messages = screenMessages(sources());
  // The scan finds what it is meant to find: the unreachable service named by a constant, a returned
  // error, a fallback, and a reason.
  auto found = [&](std::string_view text) {
    return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.first == text; });
  };
  EXPECT_TRUE(found("Can\u2019t reach Wren right now. Check your connection and try again."));
  EXPECT_TRUE(found("Your sign-in changed while this was under way. Please try again."));
  EXPECT_TRUE(found("Please sign in again."));
  EXPECT_TRUE(found("Temporarily offline"));
  EXPECT_GE(messages.size(), 12u);
  for (const auto& [text, where] : messages) {
    const std::string_view key = unicode::trim(text);
    if (keys.count(key) || keys.count(TextLookup::numberTemplate(key).text)) continue;
    ADD_FAILURE() << where << ": the message \"" << text << "\" is not in en.json";
  }
}

// The plural categories of an entry's forms, in the order ICU names them.
std::set<std::string> categoriesOf(const TableEntry& e) {
  std::set<std::string> out;
  for (const auto& [category, form] : e.forms) out.insert(category);
  return out;
}

TEST(TextSources, CountedTextsHaveEveryFormOfEachLanguage) {
  std::map<std::string, TableEntry, std::less<>> english;
  for (auto& e : tableEntries(tablesDir() / "en.json")) english.emplace(e.key, e);

  // A template whose placeholder is followed by a plural English noun counts something.
  int counted = 0;
  for (const auto& [key, e] : english) {
    if (!e.forms.empty()) {
      ++counted;
      continue;
    }
    for (std::size_t at = key.find("} "); at != std::string::npos; at = key.find("} ", at + 1)) {
      if (at == 0 || key[at - 1] < '0' || key[at - 1] > '9') continue;
      std::size_t end = at + 2;
      while (end < key.size() && key[end] >= 'a' && key[end] <= 'z') ++end;
      const std::string_view word = std::string_view(key).substr(at + 2, end - at - 2);
      if (word.size() >= 4 && word.back() == 's')
        ADD_FAILURE() << "\"" << key << "\" counts " << word << " but has no plural forms";
    }
  }
  EXPECT_GE(counted, 8);

  // The code names a counted text's English singular and plural; the table's forms are those two.
  const auto files = sources();
  int countedLookups = 0;
  for (const auto& f : files) {
    for (const auto& l : lookups(f.code, f.qml)) {
      const auto keys = keyLiterals(l.arg);
      if (keys.size() != 1) continue;
      const auto it = english.find(unicode::trim(keys.front()));
      if (it == english.end()) continue;
      const std::string where = f.path + ":" + std::to_string(lineOf(f, l.at));
      if (l.one.empty()) {
        EXPECT_TRUE(it->second.forms.empty()) << where << ": \"" << it->first << "\" is looked up without its count";
        continue;
      }
      ++countedLookups;
      const auto one = keyLiterals(l.one);
      ASSERT_EQ(one.size(), 1u) << where;
      const auto form = std::find_if(it->second.forms.begin(), it->second.forms.end(),
                                     [](const auto& c) { return c.first == "one"; });
      ASSERT_NE(form, it->second.forms.end()) << where << ": \"" << it->first << "\" has no forms in en.json";
      EXPECT_EQ(form->second, one.front()) << where << ": the singular differs from en.json's";
    }
  }
  EXPECT_GE(countedLookups, 7);

  for (const auto& entry : fs::directory_iterator(tablesDir())) {
    if (entry.path().extension() != ".json") continue;
    const std::string lang = entry.path().stem().string();
    const auto wanted = unicode::pluralCategories(lang);
    const std::set<std::string> categories(wanted.begin(), wanted.end());
    ASSERT_TRUE(categories.count("other")) << lang;
    for (const auto& e : tableEntries(entry.path())) {
      const auto en = english.find(e.key);
      if (en == english.end()) continue;
      EXPECT_EQ(e.forms.empty(), en->second.forms.empty()) << lang << ": \"" << e.key << "\" is counted in one table only";
      if (!e.forms.empty()) {
        EXPECT_EQ(categoriesOf(e), categories) << lang << ": the forms of \"" << e.key << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace textSourcesTest
}  // namespace wren
