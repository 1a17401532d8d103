/*
 * Runs the browser sign-in flow for the sign-in page and keeps the page and the app model in step
 * with it. The page's requests go to the flow, the flow reaches the model through `Host`, and
 * changes of either the flow or the model end in `refresh`, which copies the flow's state to the
 * model and then both to the page. `refresh` must therefore stay cheap to repeat.
 */
#include "ui/app/SignInDriver.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "app/signin/SignInScreens.h"
#include "core/records/PublicLocation.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/signin/SignInFront.h"
#include "ui/signin/SignInLook.h"

namespace wren::ui {

// The app model as the flow's host.
class SignInDriver::Host final : public SignInHost {
 public:
  explicit Host(AppModel& model) : model_(model) {}
  bool busy() const override { return model_.busy(); }
  void setBusy(bool busy) override { model_.setBusy(busy); }
  void warmRoadForSignIn() override { model_.warmRoadForSignIn(); }
  boost::asio::awaitable<void> waitForSignOut() override { return model_.waitForSignOut(); }
  bool gate(const ApiError& error) override { return model_.gate(error); }
  void commitSession(const Account& account, const std::string& method) override {
    model_.commitSession(account, method);
  }
  void raiseWindow() override { SignInFront::raise(); }

 private:
  AppModel& model_;
};

SignInDriver::SignInDriver(ModelAdapter& adapter, Clock& clock, LinkService& links, UrlOpener& opener,
                           QObject* parent)
    : QObject(parent),
      adapter_(adapter),
      look_(new SignInLook(this)),
      host_(std::make_unique<Host>(adapter.model())) {
  // The flow is built on `*host_`, so the host has to exist first and must stay alive as long as
  // the flow uses it.
  flow_ = std::make_unique<DeviceCodeSignIn>(DeviceCodeSignIn::Deps{
      .executor = adapter.model().executor(),
      .clock = clock,
      .host = *host_,
      .api = links,
      .opener = opener,
      .deviceLabel = {},
      .loads = {},
  });
  flow_->onChange([this] { refresh(); });
  connect(look_, &SignInLook::startRequested, this, [this] { flow_->begin(); });
  connect(look_, &SignInLook::cancelRequested, this, [this] { flow_->cancel(); });
  connect(look_, &SignInLook::reopenRequested, this, [this] { flow_->reopen(); });
  connect(look_, &SignInLook::closeRequested, this, &SignInDriver::close);
  // The opener is captured by reference and has to outlive this connection.
  connect(look_, &SignInLook::linkOpened, this,
          [&opener](const QString& url) { opener.open(url.toStdString()); });
  connect(&adapter_, &ModelAdapter::changed, this, &SignInDriver::refresh);
  // Fills the page once now, since the connections above report only later changes.
  refresh();
}

SignInDriver::~SignInDriver() = default;

void SignInDriver::close() {
  // The page goes; a browser sign-in under way keeps waiting and, once approved there, still signs
  // in. Escape is the key that cancels it (`SignInLook::escape`).
  adapter_.model().setPendingAction(std::nullopt);
}

void SignInDriver::refresh() {
  AppModel& model = adapter_.model();
  // Written only when different: a write that changes the model brings `changed` and so another
  // `refresh`, and unconditional writes could keep that going without end.
  if (model.browserSignIn() != flow_->pending()) model.setBrowserSignIn(flow_->pending());
  if (model.browserSignInError() != flow_->error()) model.setBrowserSignInError(flow_->error());

  look_->setBusy(model.busy());
  look_->setPending(flow_->pending().has_value());
  const auto& pending = flow_->pending();
  // True only while a sign-in is pending whose page was not opened, so the user has to open the
  // address by hand; with nothing pending it is false.
  look_->setByHand(pending && !pending->opened);
  look_->setPageAddress(QString::fromStdString(pending ? pending->url : std::string()));
  look_->setUserCode(QString::fromStdString(pending ? pending->userCode : std::string()));
  look_->setFailure(QString::fromStdString(flow_->error().value_or(std::string())));
  const auto& pendingAction = model.pendingAction();
  look_->setTitled(pendingAction.has_value());
  look_->setCloseable(pendingAction.has_value());
  // Without a pending action the last title stays set, and `setTitled(false)` above marks it as
  // not in use.
  if (pendingAction) {
    const bool connect = pendingAction->kind == AppModel::PendingAction::Kind::connect;
    look_->setTitle(QString::fromStdString(signinscreens::pageTitle(connect)));
  }
  QVariantList locations;
  for (const auto& location : model.publicLocations()) {
    locations.push_back(QVariantMap{{QStringLiteral("name"), QString::fromStdString(location.name)},
                                    {QStringLiteral("country"), QString::fromStdString(location.country)}});
  }
  // The list is rebuilt on each refresh but handed over only when it differs, so unrelated model
  // changes do not reset the page's locations.
  if (locations != look_->locations()) look_->setLocations(locations);
}

}  // namespace wren::ui
