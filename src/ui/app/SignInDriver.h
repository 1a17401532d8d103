#pragma once
// The browser sign-in of the main window, wired: the device-code flow over the app model (as its
// sign-in host) and the API client's link operations, and the sign-in page's view-model, which shows
// the flow's state and hands its buttons' requests back to the flow.
//
// The flow's state is mirrored into the model's `browserSignIn` and `browserSignInError`, so every
// screen that reads the model (the tray panel) sees the same sign-in.

#include <QObject>
#include <memory>

#include "app/signin/DeviceCodeSignIn.h"
#include "app/signin/SignInHost.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

class ModelAdapter;
class SignInLook;

class SignInDriver final : public QObject {
  Q_OBJECT

 public:
  /// Everything named must outlive the driver. GUI thread (the main executor's).
  SignInDriver(ModelAdapter& adapter, Clock& clock, LinkService& links, UrlOpener& opener,
               QObject* parent = nullptr);
  ~SignInDriver() override;

  SignInLook* look() const { return look_; }
  DeviceCodeSignIn& flow() { return *flow_; }

  /// The page's close control: the pending action is dropped and the page goes; a browser sign-in
  /// under way keeps waiting and still signs in once approved (Escape is what cancels it).
  void close();

 private:
  class Host;
  void refresh();

  ModelAdapter& adapter_;
  SignInLook* look_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<DeviceCodeSignIn> flow_;
};

}  // namespace wren::ui
