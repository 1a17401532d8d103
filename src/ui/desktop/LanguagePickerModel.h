#pragma once
// The rows of the language picker for its search text, with the checkmark on the current choice, and
// the pick itself: `picked` first (the list's host closes it), then the choice through the language
// setting, which relaunches the application when the choice changed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <vector>

#include "ui/desktop/LanguageSetting.h"

namespace wren::ui {

class LanguagePickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT

  /// Where the choice is read and stored (`Language` in QML); without it nothing is checked and a pick
  /// only emits `picked`.
  Q_PROPERTY(wren::ui::LanguageSetting* language READ language WRITE setLanguage NOTIFY rowsChanged)
  /// The search text, as typed.
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
  /// Each row {code ("" for the system default row), systemDefault, name, detail ("" when none), checked}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  /// The divider under the system default row shows only while the search text is empty as typed.
  Q_PROPERTY(bool dividerShown READ dividerShown NOTIFY rowsChanged)

 public:
  explicit LanguagePickerModel(QObject* parent = nullptr) : QObject(parent) {}

  LanguageSetting* language() const { return language_; }
  void setLanguage(LanguageSetting* language);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  /// Rebuilt on every read: the stored choice may have changed since.
  QVariantList rows() const;
  bool dividerShown() const { return query_.isEmpty(); }

  /// Picks the row at `index` of `rows` (out of range does nothing). GUI thread.
  Q_INVOKABLE void pick(int index);
  /// Return in the search field: picks the first row for the current search; false when there is none.
  Q_INVOKABLE bool submit();

 Q_SIGNALS:
  void rowsChanged();
  /// Just before a choice is applied.
  void picked();

 private:
  struct Row {
    std::optional<std::string> code;
    QString name, detail;
  };
  std::vector<Row> build() const;
  void choose(const std::optional<std::string>& code);

  QPointer<LanguageSetting> language_;
  QString query_;
};

}  // namespace wren::ui
