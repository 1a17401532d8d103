#pragma once
// The app model as QML and the screens' view-models see it: one QObject over the one model. It
// forwards the model's changes (and the tunnel controller's, which the model does not publish) as one
// queued `changed()` per event-loop turn, however many fields changed in that turn, and runs the
// model's actions as tasks it owns. The flags screens and menus share are computed here; rules of one
// screen live in that screen's view-model, which reads `model()`.
//
// The composition root makes one adapter and hands it to the windows as a property; view-models take
// it the same way. Nothing reaches it as a global.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>

#include "app/model/AppModel.h"
#include "platform/async/TaskSet.h"
#include "ui/signin/SignInLook.h"

namespace wren {
class Clock;
}

namespace wren::ui {

class OtherVpnWatch;

class ModelAdapter : public QObject, private AppModelObserver {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application hands the model in.")

 public:
  /// The model's sections, in the order of the View menu.
  enum Tab {
    Connect = static_cast<int>(AppModel::Tab::connect),
    Locations = static_cast<int>(AppModel::Tab::locations),
    Protection = static_cast<int>(AppModel::Tab::protection),
    Account = static_cast<int>(AppModel::Tab::account),
    Skip = static_cast<int>(AppModel::Tab::skip),
  };
  Q_ENUM(Tab)

 private:
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  /// An account action or sign-in step runs.
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY changed)
  /// The tunnel controller's own state (`TunnelLook::Kind` values), as the menus and the tray read it.
  Q_PROPERTY(int tunnelKind READ tunnelKind NOTIFY changed)
  Q_PROPERTY(bool tunnelOn READ tunnelOn NOTIFY changed)
  Q_PROPERTY(bool tunnelBusy READ tunnelBusy NOTIFY changed)
  /// The Connect/Disconnect command's English title: "Cancel" while busy, "Disconnect" while on,
  /// else "Connect".
  Q_PROPERTY(QString connectTitle READ connectTitle NOTIFY changed)
  /// The Connect/Disconnect command: enabled while signed in, busy or not (busy, it cancels).
  Q_PROPERTY(bool canToggleConnection READ canToggleConnection NOTIFY changed)
  Q_PROPERTY(bool canSelectFastest READ canSelectFastest NOTIFY changed)
  Q_PROPERTY(bool showDisclosure READ showDisclosure NOTIFY changed)
  /// A notice or the privacy disclosure covers the window (the set-up pages other than the move wait).
  Q_PROPERTY(bool appPageUp READ appPageUp NOTIFY changed)
  Q_PROPERTY(bool hasPendingAction READ hasPendingAction NOTIFY changed)
  /// Signed in, not busy, no action pending: the set-up's install may go out.
  Q_PROPERTY(bool settled READ settled NOTIFY changed)
  /// The sign-in page's view-model, driven by the application's browser sign-in.
  Q_PROPERTY(wren::ui::SignInLook* signInLook READ signInLook CONSTANT)

 public:
  using Action = std::function<boost::asio::awaitable<void>(AppModel&)>;

  /// `main`: the model's executor (the one that posts to this thread's event loop). GUI thread.
  ModelAdapter(std::shared_ptr<AppModel> model, boost::asio::any_io_executor main, QObject* parent = nullptr);
  ~ModelAdapter() override;

  AppModel& model() const { return *model_; }
  const std::shared_ptr<AppModel>& shared() const { return model_; }

  /// Starts one of the model's actions on the main executor; it ends with the adapter at the latest.
  /// A failure is logged, never thrown at the caller. GUI thread.
  void run(Action action);
  /// Something the model does not publish changed (the tunnel controller's state); `changed()`
  /// follows in the next turn. GUI thread.
  void noteChange();

  bool signedIn() const { return model_->isSignedIn(); }
  bool busy() const { return model_->busy(); }
  Tab tab() const { return static_cast<Tab>(model_->tab()); }
  void setTab(Tab tab);
  int tunnelKind() const { return static_cast<int>(model_->tunnel().state().kind); }
  bool tunnelOn() const { return model_->tunnel().state().isOn(); }
  bool tunnelBusy() const { return model_->tunnel().state().isBusy(); }
  QString connectTitle() const { return connectTitle(model_->tunnel().state()); }
  bool canToggleConnection() const { return signedIn(); }
  bool canSelectFastest() const { return signedIn(); }
  bool showDisclosure() const { return model_->showDisclosure(); }
  bool appPageUp() const { return model_->notice().has_value() || model_->showDisclosure(); }
  bool hasPendingAction() const { return model_->pendingAction().has_value(); }
  bool settled() const { return signedIn() && !busy() && !hasPendingAction(); }

  static QString connectTitle(const TunnelState& state);

  SignInLook* signInLook() const { return signInLook_; }
  /// Set once by the composition root, before any window reads it.
  void setSignInLook(SignInLook* look) { signInLook_ = look; }

  /// The connect page's neighbours, set once by the composition root before any window reads them:
  /// the clock its timers wait on (none: they do not run) and the other-VPN watch (none: no other VPN
  /// is ever reported).
  Clock* clock() const { return clock_; }
  void setClock(Clock* clock) { clock_ = clock; }
  OtherVpnWatch* otherVpn() const { return otherVpn_; }
  void setOtherVpn(OtherVpnWatch* watch) { otherVpn_ = watch; }

  /// The Connection menu's commands.
  Q_INVOKABLE void toggleConnection();
  Q_INVOKABLE void selectFastest();
  Q_INVOKABLE void refresh();
  /// The application's requests: announced here, answered by the composition root.
  Q_INVOKABLE void requestQuit() { Q_EMIT quitRequested(); }
  Q_INVOKABLE void showMainWindow() { Q_EMIT mainWindowRequested(); }
  Q_INVOKABLE void showSettings() { Q_EMIT settingsRequested(); }
  /// The update-required gate's "Update now", with the notice's address (empty for none).
  void requestUpdateFromGate(const QString& link) { Q_EMIT updateFromGateRequested(link); }
  /// The address the gate's update could not hand to an opener, for the gate to offer it to copy;
  /// empty for none. Set by the composition root.
  QString gateUnopenedLink() const { return gateUnopenedLink_; }
  void setGateUnopenedLink(const QString& link) {
    if (gateUnopenedLink_ == link) return;
    gateUnopenedLink_ = link;
    Q_EMIT changed();
  }

 Q_SIGNALS:
  /// Some published field changed during the last event-loop turn; read the model afresh.
  void changed();
  void quitRequested();
  void mainWindowRequested();
  void settingsRequested();
  void updateFromGateRequested(const QString& link);

 private:
  void willChange(AppModel::Field field) override;
  void flush();

  std::shared_ptr<AppModel> model_;
  bool pending_ = false;
  SignInLook* signInLook_ = nullptr;
  Clock* clock_ = nullptr;
  OtherVpnWatch* otherVpn_ = nullptr;
  QString gateUnopenedLink_;
  TaskSet tasks_;  // last: destroyed (cancelled) first
};

}  // namespace wren::ui
