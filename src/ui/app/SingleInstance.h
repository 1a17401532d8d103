#pragma once
// One running client per user session. The first start owns a name on the session bus and answers
// there; a later start hands its request (an address, or "activate") to the first and ends.
//
// The name is the identifier prefix followed by ".Client"; the object "/Client" has the interface
// "wren.Client" with `Activate()` and `Open(s address)`. The bus only delivers calls from the same
// user's session, so whoever can call is the user. A `ruvoroz:` address only brings the main window
// forward (its text beyond the scheme is never read); any other goes to the in-app third-party
// sign-in, which reads it only as the redirect it waits for, checked against its own state.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

namespace wren::ui {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  /// `prefix`: the deployment's identifier prefix. GUI thread.
  SingleInstance(QDBusConnection bus, const QString& prefix, QObject* parent = nullptr);
  ~SingleInstance() override;

  /// The bus name this client owns while it is the running instance.
  QString serviceName() const { return service_; }

  /// Takes the name; false when another instance holds it (or the bus refused).
  bool claim();
  /// Hands `address` (empty: "activate") to the running instance; true when it answered. Waits up to
  /// `timeoutMs` for the answer.
  bool forward(const QString& address, int timeoutMs = 5000);
  /// Gives the name up (before a relaunch starts the next instance).
  void release();

  /// Whether `address` is one of ours: the scheme "ruvoroz" in any letter case.
  static bool isOurAddress(const QString& address);

 Q_SIGNALS:
  /// Another start asked for the main window (`address` empty) or handed over an address.
  void activated(const QString& address);

 private:
  class Adaptor;
  QDBusConnection bus_;
  QString service_;
  bool owned_ = false;
  std::unique_ptr<Adaptor> adaptor_;
};

}  // namespace wren::ui
