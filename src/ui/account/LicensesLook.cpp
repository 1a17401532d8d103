/*
 * Gathers the licences page's notices once, in the constructor: it finds the licence folder from
 * the resource directory, reads one file per entry of `sources`, and adds a last notice built from
 * the constants here. The list has the same titles in the same order whatever could be read,
 * because a failed read only leaves its text empty.
 */
#include "ui/account/LicensesLook.h"

#include <QVariantMap>

#include <fstream>
#include <iterator>

#include "core/resources/Resources.h"
#include "core/text/TextLookup.h"

namespace wren::ui {
namespace {

// One notice read from disk; `file` is a name inside the licence folder.
struct Source {
  const char* title;
  const char* file;
};

// The licence texts of what the app carries: its fonts, the icon set, the flags and the map data.
constexpr Source sources[] = {
    {"Inter · SIL Open Font License 1.1", "OFL-Inter.txt"},
    {"Inter Tight · SIL Open Font License 1.1", "OFL-InterTight.txt"},
    {"Phosphor Icons · MIT", "phosphor-icons.txt"},
    {"flag-icons · MIT", "flag-icons.txt"},
    {"world-atlas (Natural Earth data, public domain) · ISC", "world-atlas.txt"},
};

// The libraries the program links, with their licences. Their full texts come with each library's
// package on the system.
constexpr const char* librariesTitle = "Libraries · their licences";
constexpr const char* librariesText =
    "Qt 6 (Core, Gui, Qml, Quick, Svg, DBus) \u2014 GNU Lesser General Public License 3.0\n"
    "Boost 1.81 (Asio, Beast, URL) \u2014 Boost Software License 1.0\n"
    "OpenSSL 3.0 \u2014 Apache License 2.0\n"
    "c-ares \u2014 MIT License\n"
    "ICU \u2014 Unicode License\n"
    "zlib \u2014 zlib License\n"
    "libsecret, GLib and GIO \u2014 GNU Lesser General Public License 2.1 or later\n"
    "nlohmann/json (built in) \u2014 MIT License";
// Looked up in the interface language when the notice is built, unlike the list of libraries
// above.
constexpr const char* librariesNote =
    "The full text of each licence is installed with its library, in /usr/share/doc/<package>/copyright on "
    "Debian and the systems built on it.";

// Line ends at the end of the file are dropped, so "MIT\r\n\n" gives "MIT"; those inside stay as
// they are.
std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // The extra brackets round the first argument keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

LicensesLook::LicensesLook(QObject* parent) : QObject(parent) {
  for (const auto& n : read(licenceDirectory(Resources::directory()))) {
    QVariantMap map;
    map[QStringLiteral("title")] = QString::fromStdString(n.title);
    map[QStringLiteral("text")] = QString::fromUtf8(n.text.data(), static_cast<qsizetype>(n.text.size()));
    notices_.push_back(map);
  }
}

std::filesystem::path LicensesLook::licenceDirectory(const std::filesystem::path& resources) {
  if (resources.empty()) return {};
  // Installed: beside the other resources. In the source tree: the checkout's LICENSES folder.
  std::error_code ec;
  // With the error code a folder that is missing or can't be examined gives false instead of
  // throwing, and the source tree's path is used.
  if (std::filesystem::is_directory(resources / "licenses", ec)) return resources / "licenses";
  // Worked out on the text of the path alone: "/src/app/resources" gives "/src/app/LICENSES",
  // whether or not that folder exists.
  return (resources / ".." / "LICENSES").lexically_normal();
}

std::vector<LicensesLook::Notice> LicensesLook::read(const std::filesystem::path& directory) {
  std::vector<Notice> out;
  for (const auto& s : sources) {
    // Without a directory nothing is opened; a bare file name would be looked for in the working
    // directory.
    out.push_back({s.title, directory.empty() ? std::string() : readText(directory / s.file)});
  }
  out.push_back({librariesTitle, std::string(librariesText) + "\n\n" + L(librariesNote)});
  return out;
}

}  // namespace wren::ui
