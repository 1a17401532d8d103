/*
 * Loads a fixed list of font files one by one into Qt's application font database and hands back
 * the names Qt refused, so one bad file does not stop the rest.
 */
#include "ui/type/FontFaces.h"

#include <QFontDatabase>
#include <QString>

namespace wren::ui {

const QStringList& FontFaces::files() {
  static const QStringList names = {
      QStringLiteral("Inter-Regular.otf"),       QStringLiteral("Inter-Medium.otf"),
      QStringLiteral("Inter-SemiBold.otf"),      QStringLiteral("InterTight-SemiBold.ttf"),
      QStringLiteral("InterTight-Medium.ttf"),   QStringLiteral("InterTabular-Regular.otf"),
      QStringLiteral("InterTabular-Medium.otf"), QStringLiteral("InterTabular-SemiBold.otf"),
  };
  return names;
}

QStringList FontFaces::registerAll(const std::filesystem::path& directory) {
  QStringList failed;
  for (const QString& name : files()) {
    QString file = QString::fromStdString((directory / name.toStdString()).string());
    // addApplicationFont returns -1 on failure; 0 is already a valid font id.
    if (QFontDatabase::addApplicationFont(file) < 0) failed << name;
  }
  return failed;
}

}  // namespace wren::ui
