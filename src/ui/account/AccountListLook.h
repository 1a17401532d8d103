#pragma once
// The account tab's list look: the page title, then, signed in, the identity rows (who is signed in
// and how, the account number, the set-up row while no tunnel plan is saved), the devices section and
// its one row; signed out, the sign-in card. Then the help section's rows and, signed in, the sign-out
// button. Every value is read from the model when asked; the actions are the account look's. GUI
// thread.

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/account/AccountLook.h"

namespace wren::ui {

class AccountListLook : public wren::ui::AccountLook {
  Q_OBJECT
  QML_ELEMENT
  /// The identity row's name: the account's e-mail, shown as it is, else "Wren account" (English).
  Q_PROPERTY(QString identityName READ identityName NOTIFY changed)
  Q_PROPERTY(bool identityNameIsEmail READ identityNameIsEmail NOTIFY changed)
  /// The mark before the sign-in method: "google", "apple" or "" for none.
  Q_PROPERTY(QString identityMark READ identityMark NOTIFY changed)
  /// "Up to 5", filled in the interface language; empty without an account.
  Q_PROPERTY(QString devicesSub READ devicesSub NOTIFY changed)
  /// The help section: [{key, title, icon, sub, chevron, push, objectName}] in order; `push` names the
  /// page a row pushes ("data", "licenses"), else the row opens an address.
  Q_PROPERTY(QVariantList helpRows READ helpRows CONSTANT)
  /// The process's new-look switch, which is off: the account tab keeps its single column.
  Q_PROPERTY(bool newLookOn READ newLookOn CONSTANT)

 public:
  explicit AccountListLook(QObject* parent = nullptr);

  struct Identity {
    std::string name;  ///< the e-mail, or "Wren account"
    bool isEmail = false;
    std::string mark;  ///< "google", "apple" or ""
  };
  /// The identity row of an account's e-mail (none or empty: no e-mail) and stored sign-in method.
  static Identity identity(const std::optional<std::string>& email, std::string_view method);
  /// The help section's rows, with the support address as the "Help" row's line.
  static QVariantList rows(const QString& supportAddress);

  QString identityName() const;
  bool identityNameIsEmail() const;
  QString identityMark() const;
  QString devicesSub() const;
  QVariantList helpRows() const { return rows(supportAddress()); }
  static bool newLookOn();

  /// A help row that opens an address: "help", "privacy" or "terms"; any other key does nothing.
  Q_INVOKABLE void openRow(const QString& key);

 private:
  Identity current() const;
};

}  // namespace wren::ui
