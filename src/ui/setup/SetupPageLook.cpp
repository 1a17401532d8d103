/*
 * Presents one set-up page to QML as strings and flags. The getters ask frame(), which picks the
 * page function for the current page name and feeds it the attached set-up state. The way back
 * goes through run() and later(), which take the action named by that same frame and have
 * perform() turn it into a call on the set-up state. Changes of that state are passed on as
 * changed, so bindings read the frame again.
 */
#include "ui/setup/SetupPageLook.h"

#include "ui/setup/SetupArt.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

namespace {

using namespace SetupPages;


QStringList list(const std::vector<std::string>& v) {
  QStringList out;
  for (const auto& s : v) out.append(q(s));
  return out;
}

}  // namespace

SetupPageLook::SetupPageLook(QObject* parent) : QObject(parent) {}

void SetupPageLook::setSetup(SetupState* v) {
  if (setup_ == v) return;
  if (setup_) disconnect(setup_, nullptr, this, nullptr);
  setup_ = v;
  if (setup_) QObject::connect(setup_, &SetupState::changed, this, &SetupPageLook::changed);
  Q_EMIT changed();
}

void SetupPageLook::setPage(const QString& v) {
  if (page_ == v) return;
  page_ = v;
  Q_EMIT changed();
}

void SetupPageLook::setAllowed(bool v) {
  if (allowed_ == v) return;
  allowed_ = v;
  Q_EMIT changed();
}

// Built anew on each call and never stored, so it can't lag behind the set-up state. Without a
// state the result is a default Frame, and a page name other than the three tested here gives the
// move page.
Frame SetupPageLook::frame() const {
  if (!setup_) return {};
  const SetupState& s = *setup_;
  if (page_ == QLatin1String("allow")) return allowPage(s.extValue(), s.cameBackStillOff(), allowed_);
  if (page_ == QLatin1String("configuration")) return configurationPage(s.configurationValue(), s.hasTouchID());
  if (page_ == QLatin1String("ready")) return readyPage();
  return movePage(s.moveValue(), s.installedElsewhere(), s.installedIsOlder());
}

QString SetupPageLook::title() const { return q(frame().title); }
QString SetupPageLook::message() const { return q(frame().message); }
QString SetupPageLook::statusText() const { return q(frame().statusText); }
QString SetupPageLook::action() const { return q(frame().action); }

QString SetupPageLook::status() const {
  switch (frame().status) {
    case Status::waiting: return QStringLiteral("waiting");
    case Status::done: return QStringLiteral("done");
    case Status::note: return QStringLiteral("note");
    // No status reaches QML as an empty string; accessory() does the same, while art() falls back
    // to "move".
    case Status::none: break;
  }
  return {};
}

QString SetupPageLook::accessory() const {
  switch (frame().accessory) {
    case Accessory::firstLaunchNote: return QStringLiteral("firstLaunchNote");
    case Accessory::steps: return QStringLiteral("steps");
    case Accessory::stepsAndHelp: return QStringLiteral("stepsAndHelp");
    case Accessory::openAtLogin: return QStringLiteral("openAtLogin");
    case Accessory::none: break;
  }
  return {};
}

QString SetupPageLook::art() const {
  switch (frame().art) {
    case Art::settings: return QStringLiteral("settings");
    case Art::settingsFinished: return QStringLiteral("settingsFinished");
    case Art::configuration: return QStringLiteral("configuration");
    case Art::ready: return QStringLiteral("ready");
    case Art::move: break;
  }
  return QStringLiteral("move");
}

// Depends on the set-up's guide alone, not on the chosen page; the list is empty while no state is
// attached.
QStringList SetupPageLook::shortSteps() const {
  return setup_ ? list(SetupPages::shortSteps(setup_->guideValue())) : QStringList();
}
QStringList SetupPageLook::guideSteps() const {
  return setup_ ? list(SetupPages::guideSteps(setup_->guideValue())) : QStringList();
}

void SetupPageLook::run() {
  // One copy serves both the busy check and the action, so they belong to the same moment.
  const Frame f = frame();
  // Return can be pressed again while a request is under way. On the configuration page the frame
  // still names installConfiguration while asking, and this check keeps it from being sent twice.
  if (f.busy) return;
  perform(f.run);
}

void SetupPageLook::later() { perform(frame().later); }

void SetupPageLook::perform(Action action) {
  // The QPointer turns null when the state is destroyed, so a late button press ends here.
  if (!setup_) return;
  SetupState& s = *setup_;
  // There is no default case: a new Action needs its own line here, or its button does nothing.
  switch (action) {
    case Action::none: return;
    case Action::showInFileManager: return s.showInFileManager();
    case Action::moveToApplications: return s.moveToApplications();
    case Action::retryActivation: return s.retryActivation();
    case Action::openSystemSettings: return s.openSystemSettings();
    // Reached from "Later" on the allow page and also from the main button of its restart form.
    case Action::deferSetup: return s.setDeferred(true);
    case Action::installConfiguration: return s.installConfiguration();
    // The set-up is finished first and only then is the connection asked for. "Later" on the ready
    // page takes the plain finish below, which ends the set-up without connecting.
    case Action::finishAndConnect:
      s.finish();
      return s.connect();
    case Action::finish: return s.finish();
  }
}

double SetupPageLook::artHeight(double offeredHeight) { return SetupArt::artHeight(offeredHeight); }

QString SetupPageLook::supportMailLink(const QString& address) {
  return q(SetupPages::supportMailLink(address.toStdString()));
}

}  // namespace wren::ui
