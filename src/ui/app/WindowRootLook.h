#pragma once
// The main window's root as QML sees it: which content shows (a notice page, the sign-in page or
// the shell), and for a notice the page's texts and actions. The rules are pure functions of the
// model's notice, sign-in state and pending action, tested as tables; QML only binds.
//
// Every text is English, a key of the text lookup, except where a notice carries the service's own
// words (titles, messages, a location's name); pages render all of them as plain text.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "app/model/AppModel.h"
#include "app/update/DirectUpdater.h"
#include "ui/adapter/ModelLook.h"
#include "ui/setup/UpdaterState.h"

class QLocale;
class QTimeZone;

namespace wren::ui {

class ModelAdapter;

class WindowRootLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT

 public:
  enum Content { Notice, SignIn, Shell };
  Q_ENUM(Content)
  enum Page { NoPage, NoticePage, GatePage, DeviceLimitPage };
  Q_ENUM(Page)

  /// What a notice's page shows. Labels empty: no such button.
  struct NoticeText {
    Page page = NoPage;
    std::string title;
    std::string message;
    std::string footnote;
    std::string primaryLabel;
    std::string secondaryLabel;
    /// Gate pages: the badge, its tint (a theme token's name) and the detail line.
    std::string badge;
    std::string badgeTint;
    std::string detail;
    bool destructive = false;
    bool closable = false;
    /// The page's own work runs (the gate's update): its action waits.
    bool working = false;
    friend bool operator==(const NoticeText&, const NoticeText&) = default;
  };

  /// The update the gate's "Update now" runs, as the gate shows it: from the release check to the
  /// restart, and how the last install failed.
  struct GateUpdate {
    bool running = false;
    std::optional<DirectUpdater::Phase> phase;
    /// The failure text (a key of the text table), none for none.
    std::optional<std::string> failure;
    bool retryable = false;
    friend bool operator==(const GateUpdate&, const GateUpdate&) = default;
  };

  /// The content the root shows: a notice wins, then the sign-in page while signed out with an
  /// action pending, else the shell.
  static Content content(bool hasNotice, bool signedIn, bool actionPending);
  /// The page of a notice. `hasAccount`: the model holds an account; `busy`: an account action runs;
  /// `expectedBack`: the maintenance page's detail line for its `until` text.
  /// `update`: the gate's update.
  static NoticeText describe(
      const AppModel::Notice& notice, bool hasAccount, bool busy,
      const std::function<std::string(const std::optional<std::string>&)>& expectedBack, const GateUpdate& update);
  static NoticeText describe(
      const AppModel::Notice& notice, bool hasAccount, bool busy,
      const std::function<std::string(const std::optional<std::string>&)>& expectedBack) {
    return describe(notice, hasAccount, busy, expectedBack, GateUpdate{});
  }
  /// "Expected back by {0}" looked up, then filled with the time in the locale's short date and time,
  /// in `zone`; empty when `until` is absent or not an ISO 8601 date and time (with or without
  /// fractional seconds).
  static std::string expectedBack(const std::optional<std::string>& until, const QLocale& locale,
                                  const QTimeZone& zone);

 private:
  Q_PROPERTY(Content content READ contentNow NOTIFY changed)
  Q_PROPERTY(Page page READ page NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed)
  Q_PROPERTY(QString badge READ badge NOTIFY changed)
  Q_PROPERTY(QString badgeTint READ badgeTint NOTIFY changed)
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(bool destructive READ destructive NOTIFY changed)
  Q_PROPERTY(bool closable READ closable NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool working READ working NOTIFY changed)
  /// The updater whose work the update gate shows; none in previews.
  Q_PROPERTY(wren::ui::UpdaterState* updater READ updater WRITE setUpdater NOTIFY updaterChanged)

 public:
  explicit WindowRootLook(QObject* parent = nullptr);

  Content contentNow() const;
  Page page() const { return text_.page; }
  QString title() const { return QString::fromStdString(text_.title); }
  QString message() const { return QString::fromStdString(text_.message); }
  QString footnote() const { return QString::fromStdString(text_.footnote); }
  QString primaryLabel() const { return QString::fromStdString(text_.primaryLabel); }
  QString secondaryLabel() const { return QString::fromStdString(text_.secondaryLabel); }
  QString badge() const { return QString::fromStdString(text_.badge); }
  QString badgeTint() const { return QString::fromStdString(text_.badgeTint); }
  QString detail() const { return QString::fromStdString(text_.detail); }
  bool destructive() const { return text_.destructive; }
  bool closable() const { return text_.closable; }
  bool busy() const;
  bool working() const { return text_.working; }
  UpdaterState* updater() const { return updater_; }
  void setUpdater(UpdaterState* updater);

  /// The notice's main action: dismiss, check again (a forced sync), update, or delete the account.
  Q_INVOKABLE void primary();
  /// The second button and the close control: dismiss.
  Q_INVOKABLE void dismiss();
  /// The root came on screen: the model's section goes back to Connect.
  Q_INVOKABLE void appeared();

 Q_SIGNALS:
  void changed();
  void updaterChanged();

 private:
  void recompute() override;
  GateUpdate gateUpdate() const;

  NoticeText text_;
  QPointer<UpdaterState> updater_;
  QMetaObject::Connection updaterLink_;
};

}  // namespace wren::ui
