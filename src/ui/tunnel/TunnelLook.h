#pragma once
// What the connect controls show for a tunnel state: the derived flags (on, busy, active) and the
// captions, so QML binds to them and never re-derives them. A screen sets `kind` (and `paused`) from
// the state the app model hands it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/tunnel/TunnelState.h"

namespace wren::ui {

class TunnelLook : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  /// The tunnel controller's cases (`TunnelState::Kind`) under the names QML reads: each value is
  /// the controller's own, so the two lists cannot drift apart.
  enum Kind {
    Failed = static_cast<int>(TunnelState::Kind::failed),
    Disconnected = static_cast<int>(TunnelState::Kind::disconnected),
    Connecting = static_cast<int>(TunnelState::Kind::connecting),
    Connected = static_cast<int>(TunnelState::Kind::connected),
    Disconnecting = static_cast<int>(TunnelState::Kind::disconnecting),
    Reasserting = static_cast<int>(TunnelState::Kind::reasserting),
  };
  Q_ENUM(Kind)
  static_assert(TunnelState::kindCount == 6, "a new tunnel case needs its QML name here");

 private:
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
  /// The user paused the VPN; the orb then offers to turn it back on.
  Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY changed)
  /// Connected (paused or not).
  Q_PROPERTY(bool on READ on NOTIFY changed)
  /// Connecting, disconnecting or reasserting.
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  /// On and not paused.
  Q_PROPERTY(bool active READ active NOTIFY changed)
  /// The orb's English caption, also its accessibility label: "Turn on now", "Disconnect", "Cancel"
  /// or "Connect".
  Q_PROPERTY(QString orbCaption READ orbCaption NOTIFY changed)
  /// The orb's English accessibility value: "Connected", "Connecting" or "Not connected".
  Q_PROPERTY(QString orbValue READ orbValue NOTIFY changed)
  /// The pill's English caption; for the pill a paused tunnel is not on.
  Q_PROPERTY(QString pillCaption READ pillCaption NOTIFY changed)

 public:
  explicit TunnelLook(QObject* parent = nullptr) : QObject(parent) {}

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  bool paused() const { return paused_; }
  void setPaused(bool paused);

  bool on() const { return state().isOn(); }
  bool busy() const { return state().isBusy(); }
  bool active() const { return on() && !paused_; }
  QString orbCaption() const;
  QString orbValue() const;
  QString pillCaption() const;

  /// The QML case of a tunnel state (a failure's message and flag are not shown by the controls).
  static Kind kindOf(const TunnelState& state);

 Q_SIGNALS:
  void changed();

 private:
  TunnelState state() const;

  Kind kind_ = Disconnected;
  bool paused_ = false;
};

}  // namespace wren::ui
