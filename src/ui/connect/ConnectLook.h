#pragma once
// The connect page's centre column as QML sees it: the status title, the detail or other-VPN line,
// the location offered instead, the orb's state and help text, the location menu, the connected-time
// line and the pause line. While `active` (the page is shown) it holds the other-VPN watch, runs the
// slow flag (6 s of connecting) and ticks the connected line every second.
//
// GUI thread. Recomputes on the adapter's `changed()` and the watch's; actions run through
// `ModelAdapter::run`.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <optional>
#include <string>

#include "app/tunnel/TunnelState.h"
#include "platform/async/TaskHandle.h"
#include "ui/adapter/ModelLook.h"
#include "ui/connect/ConnectStatus.h"
#include "ui/connect/OtherVpnWatch.h"

namespace wren::ui {

class ConnectLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The page is on screen: the watch, the slow flag and the connected line's clock run.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  /// The adapter's other-VPN watch; null without one.
  Q_PROPERTY(wren::ui::OtherVpnWatch* otherVpn READ otherVpn NOTIFY adapterChanged)

  // Status text.
  Q_PROPERTY(QString title READ title NOTIFY changed)
  /// Looked up already.
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  /// "otherVpn", "detail" or "".
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool slow READ slow NOTIFY changed)
  /// "Try <country>" (looked up), "" when nothing is offered.
  Q_PROPERTY(QString offerText READ offerText NOTIFY changed)

  // Orb.
  /// The model's shown state as `TunnelLook::Kind`.
  Q_PROPERTY(int orbKind READ orbKind NOTIFY changed)
  /// English: "Disconnect (Ctrl+K)", "Cancel (Ctrl+K)" or "Connect (Ctrl+K)".
  Q_PROPERTY(QString orbHelp READ orbHelp NOTIFY changed)

  // Location menu.
  Q_PROPERTY(QString menuCode READ menuCode NOTIFY changed)
  /// Looked up: the country's name, or "Choose a location".
  Q_PROPERTY(QString menuTitle READ menuTitle NOTIFY changed)
  Q_PROPERTY(QString menuSubtitle READ menuSubtitle NOTIFY changed)
  Q_PROPERTY(QString menuAccessible READ menuAccessible NOTIFY changed)
  Q_PROPERTY(bool menuFastest READ menuFastest NOTIFY changed)
  /// Each {id, text, checked, enabled}.
  Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY changed)

  // Connected line and pause line.
  /// "Connected 01:02:03" (looked up), "" while not shown.
  Q_PROPERTY(QString connectedLine READ connectedLine NOTIFY ticked)
  Q_PROPERTY(bool canPause READ canPause NOTIFY changed)

 public:
  explicit ConnectLook(QObject* parent = nullptr);
  ~ConnectLook() override;

  /// The pause chip's English title for a count of minutes: "1 hour" for 60, else "{0} min" filled
  /// after lookup. Pure.
  static QString pauseTitle(int minutes);
  /// The orb's English help text for a state. Pure.
  static QString orbHelpFor(const TunnelState& state);
  /// The connected line: shown while the state is on and the connected date is known. Pure.
  static QString connectedLineFor(const TunnelState& shown, std::optional<Clock::WallTime> since, Clock::WallTime now);

  bool active() const { return active_; }
  void setActive(bool on);
  OtherVpnWatch* otherVpn() const;

  QString title() const { return title_; }
  QString detail() const { return detail_; }
  QString hint() const { return hint_; }
  bool failed() const { return failed_; }
  bool slow() const { return slow_; }
  QString offerText() const { return offerText_; }
  int orbKind() const { return orbKind_; }
  QString orbHelp() const { return orbHelp_; }
  QString menuCode() const { return menuCode_; }
  QString menuTitle() const { return menuTitle_; }
  QString menuSubtitle() const { return menuSubtitle_; }
  QString menuAccessible() const { return menuAccessible_; }
  bool menuFastest() const { return menuFastest_; }
  QVariantList menuItems() const { return menuItems_; }
  QString connectedLine() const;
  bool canPause() const { return canPause_; }

  Q_INVOKABLE void toggle();
  Q_INVOKABLE void takeOffer();
  Q_INVOKABLE void chooseFastest();
  Q_INVOKABLE void choose(const QString& id);
  Q_INVOKABLE void showAllLocations();
  Q_INVOKABLE void pause(int minutes);
  Q_INVOKABLE QString pauseChipTitle(int minutes) const { return pauseTitle(minutes); }

 Q_SIGNALS:
  void activeChanged();
  void changed();
  void ticked();

 private:
  void recompute() override;
  void adapterReplaced() override;
  void restartSlow();
  void hookWatch();

  QMetaObject::Connection watchConnection_;
  QPointer<OtherVpnWatch> held_;
  bool active_ = false;
  bool slow_ = false;
  std::optional<TunnelState> slowFor_;
  TaskHandle<void> slowTask_;
  QTimer tick_;

  QString title_, detail_, hint_, offerText_, orbHelp_;
  bool failed_ = false;
  std::optional<std::string> offerId_;
  int orbKind_ = static_cast<int>(TunnelState::Kind::disconnected);
  QString menuCode_, menuTitle_, menuSubtitle_, menuAccessible_;
  bool menuFastest_ = false;
  QVariantList menuItems_;
  bool canPause_ = false;
};

}  // namespace wren::ui
