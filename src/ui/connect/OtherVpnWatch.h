#pragma once
// The other-VPN watch as the connect views see it: whether another VPN app holds the traffic, its
// line and the label of its open button. It runs only while some connect view holds it: the first
// `hold()` starts the watch's passes, the last `drop()` cancels them, so a view that is rebuilt (a
// layout change) keeps the one running watch, and leaving the page stops it.
//
// GUI thread; the passes run on the model's executor, and opening the other VPN (starting programs)
// on the blocking pool when one is given.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <string>
#include <vector>

#include "platform/async/TaskHandle.h"

namespace wren {
class BlockingPool;
class ForeignTunnelWatch;
}

namespace wren::ui {

class OtherVpnWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application hands the watch in.")
  Q_PROPERTY(bool anotherVPN READ anotherVPN NOTIFY changed)
  /// The warning with the other VPN's name when known (looked up).
  Q_PROPERTY(QString line READ line NOTIFY changed)
  /// "Open" or "VPN settings" (looked up).
  Q_PROPERTY(QString openLabel READ openLabel NOTIFY changed)
  Q_PROPERTY(bool watching READ watching NOTIFY watchingChanged)
  /// Why another VPN leaves this computer unprotected (looked up).
  Q_PROPERTY(QString why READ why CONSTANT)
  /// After an open that found nothing to open: what to do instead (looked up); empty otherwise.
  Q_PROPERTY(QString openFailure READ openFailure NOTIFY changed)
  /// An open is under way (a second press waits for it).
  Q_PROPERTY(bool opening READ opening NOTIFY changed)

 public:
  struct Hooks {
    /// Starts the other VPN's open command.
    std::function<bool(const std::vector<std::string>&)> launch;
    /// Opens one settings link.
    std::function<bool(const std::string&)> openSettings;
    /// Where the two above run (they block until the program started); null runs them in place.
    BlockingPool* pool = nullptr;
  };

  OtherVpnWatch(ForeignTunnelWatch& watch, boost::asio::any_io_executor main, Hooks hooks, QObject* parent = nullptr);
  ~OtherVpnWatch() override;

  bool anotherVPN() const;
  QString line() const;
  QString openLabel() const;
  QString why() const;
  QString openFailure() const;
  bool watching() const { return holders_ > 0; }
  bool opening() const { return opening_; }

  Q_INVOKABLE void hold();
  Q_INVOKABLE void drop();
  /// A view's one hold: `held` is the watch the view holds now (or null); the view holds `watch` when
  /// `want`, and lets go of any other.
  static void keepHeld(QPointer<OtherVpnWatch>& held, OtherVpnWatch* watch, bool want);
  Q_INVOKABLE void openOther();

 Q_SIGNALS:
  void changed();
  void watchingChanged();

 private:
  void opened(bool ok);

  ForeignTunnelWatch& watch_;
  boost::asio::any_io_executor main_;
  Hooks hooks_;
  int holders_ = 0;
  bool openFailed_ = false;
  bool opening_ = false;
  TaskHandle<void> task_;
  TaskHandle<void> openTask_;
};

}  // namespace wren::ui
