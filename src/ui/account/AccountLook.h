#pragma once
// The account section's rules, for both of its pages: the signed-in account page (profile, set-up
// row, devices, settings and help cards, the footer with reset and deletion) and the signed-out
// account tab (sign-in card, this computer, appearance and help). Account values come from the model
// on every read; the page's own state is the copy feedback and the reset confirmation.
//
// Copying puts the account number on the clipboard exactly as stored and shows "Copied" for
// `copiedFor` milliseconds after each click; a later click does not prolong an earlier one. GUI thread.

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class AccountLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  /// The account's address, empty when none; shown as it is.
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
  /// The grouped account number; empty without an account.
  Q_PROPERTY(QString number READ number NOTIFY changed)
  Q_PROPERTY(QString methodLabel READ methodLabel NOTIFY changed)
  Q_PROPERTY(QString methodIcon READ methodIcon NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  /// No tunnel plan is saved: the set-up row shows.
  Q_PROPERTY(bool showSetup READ showSetup NOTIFY changed)
  Q_PROPERTY(bool setupFailed READ setupFailed NOTIFY changed)
  Q_PROPERTY(QString setupText READ setupText NOTIFY changed)
  Q_PROPERTY(QString setupButton READ setupButton NOTIFY changed)
  /// "Up to 5 at once"; English.
  Q_PROPERTY(QString devicesLine READ devicesLine NOTIFY changed)
  Q_PROPERTY(QString versionText READ versionText CONSTANT)
  Q_PROPERTY(QString languageName READ languageName CONSTANT)
  Q_PROPERTY(QString deviceLabel READ deviceLabel CONSTANT)
  Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
  /// 0 "Auto", 1 "Dark", 2 "Light".
  Q_PROPERTY(int appearance READ appearance WRITE setAppearance NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
  Q_PROPERTY(int copiedFor READ copiedFor WRITE setCopiedFor NOTIFY copiedChanged)
  Q_PROPERTY(bool showReset READ showReset NOTIFY resetChanged)
  Q_PROPERTY(bool resetting READ resetting NOTIFY resetChanged)
  /// Why the last reset stopped; empty when none did.
  Q_PROPERTY(QString resetError READ resetError NOTIFY resetChanged)

 public:
  /// The account page's cards sit in two columns from this content width.
  static constexpr double cardColumnsFrom = 680;
  /// The signed-out tab takes two columns from this width.
  static constexpr double tabColumnsFrom = 760;

  explicit AccountLook(QObject* parent = nullptr);

  bool signedIn() const;
  QString email() const;
  QString avatarLetter() const;
  QString number() const;
  QString methodLabel() const;
  QString methodIcon() const;
  bool busy() const;
  bool showSetup() const;
  bool setupFailed() const;
  QString setupText() const;
  QString setupButton() const;
  QString devicesLine() const;
  QString versionText() const;
  static QString languageName();
  static QString deviceLabel();
  static QString supportAddress();
  int appearance() const;
  void setAppearance(int index);
  bool copied() const { return copies_ > 0; }
  int copiedFor() const { return copiedFor_; }
  void setCopiedFor(int ms);
  bool showReset() const { return showReset_; }
  bool resetting() const { return resetting_; }
  QString resetError() const { return resetError_; }

  Q_INVOKABLE static bool cardsInTwoColumns(double width) { return width >= cardColumnsFrom; }
  /// Not a number reads as narrow.
  Q_INVOKABLE static bool tabInTwoColumns(double width) { return width >= tabColumnsFrom; }

  /// The account's address as the identity card shows it: cut in the middle with "…" to fit `lines`
  /// lines of `width` in `font`.
  Q_INVOKABLE static QString fittedAddress(const QString& address, const QFont& font, double width, int lines);

  Q_INVOKABLE void copyNumber();
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void finishSetup();
  Q_INVOKABLE void openHelp();
  Q_INVOKABLE void openPrivacy();
  Q_INVOKABLE void openTerms();
  Q_INVOKABLE void showProtection();
  /// Raises the deletion's confirmation; deletes nothing itself.
  Q_INVOKABLE void deleteAccount();
  Q_INVOKABLE void askReset();
  Q_INVOKABLE void cancelReset();
  /// Starts the reset once; the confirmation stays busy until the reset ends or fails.
  Q_INVOKABLE void confirmReset();
  /// The page went out of sight (signed out, another section): a confirmation not yet answered is
  /// dropped, so it never comes back with the page.
  Q_INVOKABLE void pageGone();

 Q_SIGNALS:
  void changed();
  void copiedChanged();
  void resetChanged();
  /// An address went to the desktop (or would have, where there are no system actions).
  void opened(const QString& url);
  void copiedText(const QString& text);

 private:
  void recompute() override { Q_EMIT changed(); }
  void open(const std::string& url);
  void resetEnded(std::optional<std::string> error);

  int copies_ = 0;
  int copyGeneration_ = 0;
  int clearedGeneration_ = 0;
  int copiedFor_ = 1500;
  bool showReset_ = false;
  bool resetting_ = false;
  QString resetError_;
};

}  // namespace wren::ui
