/*
 * Turns the language list and the search text into rows, and a picked row into a stored choice.
 * Nothing is cached: reading the rows, picking by index and submitting each call `build`, so an
 * index from QML fits only while the query is unchanged. Both ways of picking end in `choose`.
 */
#include "ui/desktop/LanguagePickerModel.h"

#include <QVariantMap>

#include "core/text/AppLanguage.h"
#include "core/text/LanguagePickerRows.h"
#include "ui/desktop/LanguageSetting.h"

namespace wren::ui {

void LanguagePickerModel::setLanguage(LanguageSetting* language) {
  if (language == language_) return;
  language_ = language;
  Q_EMIT rowsChanged();
}

void LanguagePickerModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  Q_EMIT rowsChanged();
}

std::vector<LanguagePickerModel::Row> LanguagePickerModel::build() const {
  const std::string defaultName = LanguageSetting::l(QString::fromUtf8(LanguagePickerRows::systemDefault)).toStdString();
  std::vector<Row> out;
  for (auto& r : LanguagePickerRows::build(AppLanguage::available(), query_.toStdString(), defaultName)) {
    const QString name = QString::fromStdString(r.name);
    const QString english = QString::fromStdString(r.english);
    // A language whose English name is its own name apart from letter case shows no detail.
    const bool detail = r.code && name.compare(english, Qt::CaseInsensitive) != 0;
    // `r.code` is moved from here, so `detail` has to be worked out before this line.
    out.push_back({std::move(r.code), name, detail ? english : QString()});
  }
  return out;
}

QVariantList LanguagePickerModel::rows() const {
  // No value here equals the missing code of the system default row, so that row is checked while
  // no language is picked.
  const std::optional<std::string> chosen = language_ ? language_->chosen() : std::nullopt;
  QVariantList out;
  for (const auto& r : build())
    out.append(QVariantMap{{QStringLiteral("code"), QString::fromStdString(r.code.value_or(""))},
                           {QStringLiteral("systemDefault"), !r.code.has_value()},
                           {QStringLiteral("name"), r.name},
                           {QStringLiteral("detail"), r.detail},
                           {QStringLiteral("checked"), r.code == chosen}});
  return out;
}

void LanguagePickerModel::choose(const std::optional<std::string>& code) {
  // The host may close (and destroy) the list in its handler; the setting outlives it.
  QPointer<LanguageSetting> language = language_;
  // A handler may destroy this object, so no member is used after this line. `code` stays valid
  // because it refers to the caller's local rows.
  Q_EMIT picked();
  if (language) language->choose(QString::fromStdString(code.value_or("")));
}

void LanguagePickerModel::pick(int index) {
  const auto rows = build();
  // The sign is tested first, since a negative index would become a huge one in the cast.
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return;
  choose(rows[static_cast<std::size_t>(index)].code);
}

bool LanguagePickerModel::submit() {
  const auto rows = build();
  if (rows.empty()) return false;
  choose(rows.front().code);
  return true;
}

}  // namespace wren::ui
