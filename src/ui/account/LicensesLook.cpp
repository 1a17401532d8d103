#include "ui/account/LicensesLook.h"

#include <QVariantMap>

#include <fstream>
#include <iterator>

#include "core/resources/Resources.h"

namespace wren::ui {
namespace {

struct Source {
  const char* title;
  const char* file;
};

constexpr Source sources[] = {
    {"Inter, Inter Tight · SIL Open Font License", "fonts/NOTICE.md"},
    {"flag-icons · MIT", "flags/NOTICE.md"},
    {"Natural Earth, world-atlas · Public domain, ISC", "geo/NOTICE.md"},
    {"String tables", "i18n/NOTICE.md"},
    {"Resources", "NOTICE.md"},
};

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

LicensesLook::LicensesLook(QObject* parent) : QObject(parent) {
  for (const auto& n : read(Resources::directory())) {
    QVariantMap map;
    map[QStringLiteral("title")] = QString::fromStdString(n.title);
    map[QStringLiteral("text")] = QString::fromUtf8(n.text.data(), static_cast<qsizetype>(n.text.size()));
    notices_.push_back(map);
  }
}

std::vector<LicensesLook::Notice> LicensesLook::read(const std::filesystem::path& directory) {
  std::vector<Notice> out;
  for (const auto& s : sources) {
    out.push_back({s.title, directory.empty() ? std::string() : readText(directory / s.file)});
  }
  return out;
}

}  // namespace wren::ui
