#pragma once
// The connection details page as QML sees it: what websites see (headline and address), where the
// traffic leaves, the connected time and the bytes moved, and the copy of the address. While
// `active` it reads the tunnel's counters once a second (only while the tunnel is on); the last pair
// stays while the tunnel is off.
//
// The copy button copies only a real address: it is disabled while the line shows "Checking…".
//
// GUI thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>

#include "app/model/ModelTunnel.h"
#include "app/tunnel/TunnelState.h"
#include "platform/async/TaskHandle.h"
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class ConnectionDetailsLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool tunnelOn READ tunnelOn NOTIFY changed)
  /// Looked up: "Websites see" or "Websites see your real IP".
  Q_PROPERTY(QString headline READ headline NOTIFY changed)
  /// The address, or "Checking…" (looked up).
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
  Q_PROPERTY(bool hasLocation READ hasLocation NOTIFY changed)
  Q_PROPERTY(QString locationCode READ locationCode NOTIFY changed)
  /// "Name, Country" (empty parts dropped), or "Your network" (looked up).
  Q_PROPERTY(QString locationLine READ locationLine NOTIFY changed)
  /// The route's exit: the country's name or "Location".
  Q_PROPERTY(QString exitText READ exitText NOTIFY changed)
  /// The figures show (on, with a connected date).
  Q_PROPERTY(bool figuresShown READ figuresShown NOTIFY changed)
  Q_PROPERTY(QString connectedFor READ connectedFor NOTIFY ticked)
  Q_PROPERTY(QString downloaded READ downloaded NOTIFY countersChanged)
  Q_PROPERTY(QString uploaded READ uploaded NOTIFY countersChanged)

 public:
  static constexpr int copiedMs = 1500;

  explicit ConnectionDetailsLook(QObject* parent = nullptr);
  ~ConnectionDetailsLook() override;

  /// "Checking…" (English) while settling or without an address, else the address. Pure.
  static std::string addressFor(const TunnelState& tunnel, const std::optional<std::string>& ip);
  /// The address line holds a real address. Pure.
  static bool copyable(const TunnelState& tunnel, const std::optional<std::string>& ip);
  /// Name and country's name joined by ", ", empty parts dropped. Pure.
  static std::string locationText(const std::string& name, const std::string& countryDisplay);

  bool active() const { return active_; }
  void setActive(bool on);

  bool tunnelOn() const { return tunnelOn_; }
  QString headline() const { return headline_; }
  QString address() const { return address_; }
  bool canCopy() const { return canCopy_; }
  bool copied() const { return copies_ > 0; }
  bool hasLocation() const { return hasLocation_; }
  QString locationCode() const { return locationCode_; }
  QString locationLine() const { return locationLine_; }
  QString exitText() const { return exitText_; }
  bool figuresShown() const { return figuresShown_; }
  QString connectedFor() const;
  QString downloaded() const;
  QString uploaded() const;
  const std::optional<ModelTunnel::Counters>& counters() const { return counters_; }

  /// Puts the address on the clipboard (only a real one); `copied` for 1.5 s after the first tap.
  Q_INVOKABLE void copy();

 Q_SIGNALS:
  void activeChanged();
  void changed();
  void ticked();
  void countersChanged();
  void copiedChanged();

 private:
  void recompute() override;
  void adapterReplaced() override;
  void restartCounters();

  bool active_ = false;
  TaskHandle<void> counterTask_;
  std::optional<ModelTunnel::Counters> counters_;
  QTimer tick_;
  int copies_ = 0;

  bool tunnelOn_ = false;
  QString headline_;
  QString address_;
  bool canCopy_ = false;
  bool hasLocation_ = false;
  QString locationCode_, locationLine_, exitText_;
  bool figuresShown_ = false;
};

}  // namespace wren::ui
