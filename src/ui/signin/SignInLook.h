#pragma once
// The browser sign-in as its views see it: the flow's state (busy, a pending sign-in, the failure
// text), what the button group, the waiting card and the sign-in page show for it, and the actions
// they ask for. The app model's adapter writes the state and answers the requests; the gallery and
// the tests stage states directly.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class SignInLook : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // The flow's state.
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
  Q_PROPERTY(bool pending READ pending WRITE setPending NOTIFY changed)
  /// The failure text as the model holds it; empty for none.
  Q_PROPERTY(QString failure READ failure WRITE setFailure NOTIFY changed)
  /// No browser took the sign-in page: the card shows its address and code to open by hand.
  Q_PROPERTY(bool byHand READ byHand WRITE setByHand NOTIFY changed)
  Q_PROPERTY(QString pageAddress READ pageAddress WRITE setPageAddress NOTIFY changed)
  Q_PROPERTY(QString userCode READ userCode WRITE setUserCode NOTIFY changed)

  // The page's form: its title key (none for the first-run words) and whether it can be closed.
  Q_PROPERTY(bool titled READ titled WRITE setTitled NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(bool closeable READ closeable WRITE setCloseable NOTIFY changed)
  /// Public locations, each {name, country}; the map's pins follow.
  Q_PROPERTY(QVariantList locations READ locations WRITE setLocations NOTIFY locationsChanged)

  // Derived.
  Q_PROPERTY(bool signInEnabled READ signInEnabled NOTIFY changed)
  Q_PROPERTY(bool spinner READ spinner NOTIFY changed)
  Q_PROPERTY(bool failureShown READ failureShown NOTIFY changed)
  Q_PROPERTY(bool waitingCard READ waitingCard NOTIFY changed)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
  Q_PROPERTY(QString pageSubtitle READ pageSubtitle NOTIFY changed)
  /// Each {id, x, y, label}, for the world map.
  Q_PROPERTY(QVariantList pins READ pins NOTIFY locationsChanged)
  /// The web site's terms and privacy pages.
  Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
  Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)

 public:
  explicit SignInLook(QObject* parent = nullptr);

  bool busy() const { return busy_; }
  void setBusy(bool v);
  bool pending() const { return pending_; }
  void setPending(bool v);
  QString failure() const { return failure_; }
  void setFailure(const QString& v);
  bool byHand() const { return byHand_; }
  void setByHand(bool v);
  QString pageAddress() const { return pageAddress_; }
  void setPageAddress(const QString& v);
  QString userCode() const { return userCode_; }
  void setUserCode(const QString& v);
  bool titled() const { return titled_; }
  void setTitled(bool v);
  QString title() const { return title_; }
  void setTitle(const QString& v);
  bool closeable() const { return closeable_; }
  void setCloseable(bool v);
  QVariantList locations() const { return locations_; }
  void setLocations(const QVariantList& v);

  bool signInEnabled() const;
  bool spinner() const;
  bool failureShown() const;
  bool waitingCard() const;
  QString pageTitle() const;
  QString pageSubtitle() const;
  QVariantList pins() const;
  QString termsUrl() const;
  QString privacyUrl() const;

  /// The panel's width on a page `pageWidth` wide.
  Q_INVOKABLE static double panelWidth(double pageWidth);
  /// The phone layout's illustration height and the gap under it, for a visible height.
  Q_INVOKABLE static double heroHeight(double visibleHeight);
  Q_INVOKABLE static double heroGap(double visibleHeight);
  Q_INVOKABLE static bool phoneLayout(double visibleWidth);

  /// The buttons' actions.
  Q_INVOKABLE void start();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void reopen();
  /// The close button: closes the page without cancelling a pending sign-in.
  Q_INVOKABLE void close();
  /// Escape on the page: cancels a pending sign-in, else closes a closeable page, else nothing.
  Q_INVOKABLE void escape();
  /// The copy button beside an address to open by hand: the address goes to the clipboard (plain
  /// text) and is announced as `addressCopied`.
  Q_INVOKABLE void copyAddress();
  /// A legal link: announced as `linkOpened`; whoever holds the desktop actions opens it.
  Q_INVOKABLE void openLink(const QString& url);

 Q_SIGNALS:
  void changed();
  void locationsChanged();
  void startRequested();
  void cancelRequested();
  void reopenRequested();
  void closeRequested();
  void linkOpened(const QString& url);
  void addressCopied(const QString& address);

 private:
  bool busy_ = false;
  bool pending_ = false;
  QString failure_;
  bool byHand_ = false;
  QString pageAddress_;
  QString userCode_;
  bool titled_ = false;
  QString title_;
  bool closeable_ = false;
  QVariantList locations_;
};

}  // namespace wren::ui
