#pragma once
// The connection panel as its QML sees it: the status word, the address, the location, the ping
// time, the connected time, the rates and the bytes moved, read from the tunnel's counters once a
// second while `active` and the tunnel is on. The first reading fills the byte counts; the rates
// follow from the second.
//
// GUI thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "app/tunnel/TunnelState.h"
#include "platform/async/TaskHandle.h"
#include "ui/adapter/ModelLook.h"
#include "ui/connect/RateSampler.h"

namespace wren::ui {

class ConnectionPanelLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool tunnelOn READ tunnelOn NOTIFY changed)
  /// English status word and its colour token.
  Q_PROPERTY(QString statusWord READ statusWord NOTIFY changed)
  Q_PROPERTY(QString statusColour READ statusColour NOTIFY changed)
  /// "Connecting…" (looked up) while settling, else the address or "—".
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(QString location READ location NOTIFY changed)
  Q_PROPERTY(QString ping READ ping NOTIFY changed)
  Q_PROPERTY(QString connectedFor READ connectedFor NOTIFY ticked)
  Q_PROPERTY(QString rxText READ rxText NOTIFY sampled)
  Q_PROPERTY(QString txText READ txText NOTIFY sampled)
  Q_PROPERTY(QString downloaded READ downloaded NOTIFY sampled)
  Q_PROPERTY(QString uploaded READ uploaded NOTIFY sampled)

 public:
  explicit ConnectionPanelLook(QObject* parent = nullptr);
  ~ConnectionPanelLook() override;

  /// The address line for the tunnel's own state. Pure.
  static std::string addressFor(const TunnelState& tunnel, const std::optional<std::string>& ip);
  /// "42 ms" while on with a ping time, else "—". Pure.
  static QString pingFor(bool on, std::optional<std::int64_t> ms);

  bool active() const { return active_; }
  void setActive(bool on);

  bool tunnelOn() const { return on_; }
  QString statusWord() const { return statusWord_; }
  QString statusColour() const { return statusColour_; }
  QString address() const { return address_; }
  QString location() const { return location_; }
  QString ping() const { return ping_; }
  QString connectedFor() const;
  QString rxText() const;
  QString txText() const;
  QString downloaded() const;
  QString uploaded() const;

 Q_SIGNALS:
  void activeChanged();
  void changed();
  void ticked();
  void sampled();

 private:
  void recompute() override;
  void adapterReplaced() override;
  void restart();

  bool active_ = false;
  std::optional<bool> sampledOn_;
  std::shared_ptr<RateSampler> sampler_ = std::make_shared<RateSampler>();
  TaskHandle<void> sampling_;
  QTimer tick_;
  bool on_ = false;
  QString statusWord_, statusColour_, address_, location_, ping_;
};

}  // namespace wren::ui
