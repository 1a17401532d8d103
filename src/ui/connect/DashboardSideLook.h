#pragma once
// The connect page's side column as QML sees it: the quick locations (order frozen once all are
// ranked), the connection card (address, live rates and ping, or the protection warning) and the
// quick switches. While `active` the card's rates are sampled once a second from the tunnel's byte
// counters; a change of the tunnel's own on-state restarts the sampling, so no speed outlives it.
//
// GUI thread. Recomputes on the adapter's `changed()`; actions run through the adapter.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>

#include "app/tunnel/TunnelState.h"
#include "platform/async/TaskHandle.h"
#include "ui/adapter/ModelLook.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/connect/QuickLocationOrder.h"
#include "ui/connect/RateSampler.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

class DashboardSideLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

  // Quick locations: each {id, code, country, city, help, grade (-1: none), alpha, selected}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

  // Connection card.
  Q_PROPERTY(bool cardShown READ cardShown NOTIFY changed)
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(bool addressFaint READ addressFaint NOTIFY changed)
  /// The rates and ping row shows (on, and no other VPN); else the warning line.
  Q_PROPERTY(bool showRates READ showRates NOTIFY changed)
  /// "23 ms", "" without a ping time.
  Q_PROPERTY(QString pingText READ pingText NOTIFY changed)
  /// Looked up: the other-VPN warning or "Not protected".
  Q_PROPERTY(QString warning READ warning NOTIFY changed)
  Q_PROPERTY(bool warningAmber READ warningAmber NOTIFY changed)
  /// The speeds ("—" without a reading) and their accessibility labels.
  Q_PROPERTY(QString rxText READ rxText NOTIFY ratesChanged)
  Q_PROPERTY(QString txText READ txText NOTIFY ratesChanged)
  Q_PROPERTY(bool ratesKnown READ ratesKnown NOTIFY ratesChanged)
  Q_PROPERTY(QString rxAccessible READ rxAccessible NOTIFY ratesChanged)
  Q_PROPERTY(QString txAccessible READ txAccessible NOTIFY ratesChanged)

  // Quick switches.
  Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY changed)
  Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY changed)
  Q_PROPERTY(bool localSitesShown READ localSitesShown NOTIFY changed)
  Q_PROPERTY(bool localSitesEnabled READ localSitesEnabled NOTIFY changed)
  Q_PROPERTY(bool localSitesOn READ localSitesOn WRITE setLocalSitesOn NOTIFY changed)

 public:
  explicit DashboardSideLook(QObject* parent = nullptr);
  ~DashboardSideLook() override;

  /// The card's address: "…" while connecting or reasserting, else the shown address or "—". Pure.
  static QString addressFor(const TunnelState& shown, const std::optional<std::string>& ip);
  /// A speed as shown: the rate text, or "—" without a reading. Pure.
  static QString rateText(std::optional<double> bytesPerSecond);

  bool active() const { return active_; }
  void setActive(bool on);

  QVariantList rows() const { return rows_; }
  bool cardShown() const { return cardShown_; }
  QString address() const { return address_; }
  bool addressFaint() const { return address_ == noFigure(); }
  bool showRates() const { return showRates_; }
  QString pingText() const { return pingText_; }
  QString warning() const { return warning_; }
  bool warningAmber() const { return warningAmber_; }
  QString rxText() const;
  QString txText() const;
  bool ratesKnown() const;
  QString rxAccessible() const;
  QString txAccessible() const;
  bool killSwitch() const { return killSwitch_; }
  void setKillSwitch(bool on);
  bool autoConnect() const { return autoConnect_; }
  void setAutoConnect(bool on);
  bool localSitesShown() const { return localSitesShown_; }
  bool localSitesEnabled() const { return !killSwitch_; }
  bool localSitesOn() const { return localSitesOn_; }
  void setLocalSitesOn(bool on);

  /// The sampler behind the rates (tests read it).
  const RateSampler& sampler() const { return *sampler_; }

  Q_INVOKABLE void choose(const QString& id);
  Q_INVOKABLE void showAllLocations();

 Q_SIGNALS:
  void activeChanged();
  void changed();
  void ratesChanged();

 private:
  void recompute() override;
  void adapterReplaced() override;
  void restartSampling();

  QMetaObject::Connection watchConnection_;
  bool active_ = false;
  QuickLocationOrder order_;
  std::vector<WideLocations::Item> shown_;
  std::shared_ptr<RateSampler> sampler_ = std::make_shared<RateSampler>();
  TaskHandle<void> sampling_;
  std::optional<bool> sampledOn_;
  bool tunnelOn_ = false;

  QVariantList rows_;
  bool cardShown_ = false;
  QString address_ = noFigure();
  bool showRates_ = false;
  QString pingText_;
  QString warning_;
  bool warningAmber_ = false;
  bool killSwitch_ = false;
  bool autoConnect_ = false;
  bool localSitesShown_ = false;
  bool localSitesOn_ = false;
};

}  // namespace wren::ui
