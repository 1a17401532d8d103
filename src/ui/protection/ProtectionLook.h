#pragma once
// The protection page's view-model: the hero's count, title, line and fix, the switches of the tiles
// bound to the app model (local network access shown inverted over `blockLan`), the packet size and
// its lock, and the version line. A switch the page shows disabled cannot be flipped through it either.
// Recomputes on the adapter's `changed()`. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/adapter/ModelLook.h"
#include "ui/protection/ProtectionRules.h"

namespace wren::ui {

class ProtectionLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The desktop's reduce-motion setting, handed in by the page.
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)

  // Hero; every text translated.
  /// Each {name, on, accessibleName}.
  Q_PROPERTY(QVariantList checks READ checks NOTIFY changed)
  Q_PROPERTY(int onCount READ onCount NOTIFY changed)
  Q_PROPERTY(bool allOn READ allOn NOTIFY changed)
  Q_PROPERTY(bool spinning READ spinning NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString line READ line NOTIFY changed)
  Q_PROPERTY(bool hasFix READ hasFix NOTIFY changed)
  Q_PROPERTY(QString fixLabel READ fixLabel NOTIFY changed)

  // Tiles; lines are English, QML looks them up.
  Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY changed)
  Q_PROPERTY(bool trackers READ trackers WRITE setTrackers NOTIFY changed)
  Q_PROPERTY(bool trackersEnabled READ trackersEnabled NOTIFY changed)
  Q_PROPERTY(QString trackersLine READ trackersLine NOTIFY changed)
  Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY changed)
  Q_PROPERTY(bool onDemand READ onDemand WRITE setOnDemand NOTIFY changed)
  /// Local network access: the inverse of the model's `blockLan`; changeable only with the kill switch.
  Q_PROPERTY(bool lanAccess READ lanAccess WRITE setLanAccess NOTIFY changed)
  Q_PROPERTY(bool lanEnabled READ killSwitch NOTIFY changed)
  Q_PROPERTY(QString lanLine READ lanLine NOTIFY changed)
  Q_PROPERTY(bool showLocalSites READ showLocalSites NOTIFY changed)
  Q_PROPERTY(bool localSites READ localSites WRITE setLocalSites NOTIFY changed)
  Q_PROPERTY(bool localSitesEnabled READ localSitesEnabled NOTIFY changed)
  Q_PROPERTY(QString localSitesLine READ localSitesLine NOTIFY changed)

  // Connection settings.
  /// Index into the picker (Safe, Balanced, Fast); -1 for a size none of them names.
  Q_PROPERTY(int packetIndex READ packetIndex WRITE setPacketIndex NOTIFY changed)
  Q_PROPERTY(bool packetLocked READ packetLocked NOTIFY changed)
  /// Translated: "Packet size · 1380".
  Q_PROPERTY(QString packetSummary READ packetSummary NOTIFY changed)
  Q_PROPERTY(QString packetExplanation READ packetExplanation NOTIFY changed)
  Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

 public:
  explicit ProtectionLook(QObject* parent = nullptr);

  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool on);

  QVariantList checks() const;
  int onCount() const;
  bool allOn() const;
  bool spinning() const { return ProtectionRules::spins(allOn(), reduceMotion_); }
  QString title() const;
  QString line() const;
  bool hasFix() const { return fix().has_value(); }
  QString fixLabel() const;
  /// Runs the hero's fix: auto-connect on at once, or tracker blocking through the service.
  Q_INVOKABLE void runFix();

  bool killSwitch() const;
  void setKillSwitch(bool on);
  bool trackers() const;
  void setTrackers(bool on);
  bool trackersEnabled() const;
  QString trackersLine() const;
  bool autoConnect() const;
  void setAutoConnect(bool on);
  bool onDemand() const;
  void setOnDemand(bool on);
  bool lanAccess() const;
  void setLanAccess(bool on);
  QString lanLine() const;
  bool showLocalSites() const;
  bool localSites() const;
  void setLocalSites(bool on);
  bool localSitesEnabled() const { return adapter() && !killSwitch(); }
  QString localSitesLine() const;

  int packetIndex() const;
  void setPacketIndex(int index);
  bool packetLocked() const;
  QString packetSummary() const;
  QString packetExplanation() const;
  QString versionLine() const { return versionLine_; }

  Q_INVOKABLE static bool isWide(double width) { return ProtectionRules::wide(width); }

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override { Q_EMIT changed(); }
  std::optional<bool> dnsBlocking() const;
  std::optional<ProtectionRules::Fix> fix() const;

  bool reduceMotion_ = false;
  QString versionLine_;
};

}  // namespace wren::ui
