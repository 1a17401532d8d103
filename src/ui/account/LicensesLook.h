#pragma once
// The licences page's notices: the licence texts of the third-party material the app carries (the
// fonts, the icon set, the flags, the map data), read as UTF-8 each time the page is built, then the
// libraries the program links with their licences. A text that is missing or unreadable reads as empty
// text; nothing is reported. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wren::ui {

class LicensesLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  /// One map per notice: title (English), text (the file's text, shown as it is).
  Q_PROPERTY(QVariantList notices READ notices CONSTANT)

 public:
  struct Notice {
    std::string title;
    std::string text;
  };

  explicit LicensesLook(QObject* parent = nullptr);

  /// The notices with the licence texts under `directory`, in the page's order.
  static std::vector<Notice> read(const std::filesystem::path& directory);
  /// Where the licence texts are for a resource directory: its "licenses" folder when installed, else
  /// the source tree's LICENSES beside it.
  static std::filesystem::path licenceDirectory(const std::filesystem::path& resources);
  QVariantList notices() const { return notices_; }

 private:
  QVariantList notices_;
};

}  // namespace wren::ui
