#pragma once
// The leaked-password check for QML over `PasswordCheck`: the field's text, the running flag and the
// outcome card's texts. The password stays in this object and the check's state only. GUI thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/password/PasswordCheck.h"
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class NarrowPasswordLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  // `adapter` (ModelLook's) runs the check on the model's executor.
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool working READ working NOTIFY changed)
  Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
  /// -1 no card, 0 found, 1 clean, 2 failed.
  Q_PROPERTY(int outcome READ outcome NOTIFY changed)
  /// The card's message, looked up, the count grouped as the locale writes it.
  Q_PROPERTY(QString message READ message NOTIFY changed)

 public:
  explicit NarrowPasswordLook(QObject* parent = nullptr);
  ~NarrowPasswordLook() override;

  QString password() const { return QString::fromStdString(check_->password()); }
  void setPassword(const QString& password);
  bool working() const { return check_->working(); }
  bool canCheck() const { return check_->canCheck(); }
  int outcome() const;
  QString message() const;

  /// The check for the button and Return; a no-op while the field is empty or a check runs.
  Q_INVOKABLE void check();

  /// The card's English message (before lookup), "{0}" standing for the count.
  static const char* messageKey(PasswordCheck::Outcome outcome);
  /// The message with the count written as `locale` groups it.
  static QString messageFor(const PasswordCheck::Result& result, const QLocale& locale);

  /// For tests: the check's range query.
  void setFetch(PasswordCheck::Fetch fetch, std::string baseUrl);

 Q_SIGNALS:
  void changed();

 private:
  /// Reads nothing of the model: the adapter only runs its actions.
  void recompute() override {}
  std::shared_ptr<PasswordCheck> check_;
};

}  // namespace wren::ui
