/*
 * Serves the set-up state to QML from one of two sources: the attached model, or the fields staged
 * here while there is none. Getters pick the source at each read, so attaching copies nothing, and
 * the single `changed` signal makes bindings read again. Setters for measured state are ignored
 * once a model is attached, while values the pages own are written through to it. Actions are
 * announced by name before the model, if any, is called.
 */
#include "ui/setup/SetupState.h"

#include <QGuiApplication>
#include <initializer_list>

namespace wren::ui {

namespace {

// The length goes along with the pointer, so the conversion does not rely on a terminating null.
template <class E>
QString name(E v) {
  return QString::fromUtf8(toString(v).data(), static_cast<qsizetype>(toString(v).size()));
}

// The value whose name is `text`; `fallback` for an unknown name.
template <class E>
E parse(const QString& text, std::initializer_list<E> values, E fallback) {
  // Compares with the same names the getters give out, so text read from a property can be written
  // back. The match is exact, case included.
  for (E v : values)
    if (name(v) == text) return v;
  // The setters pass the current value as `fallback`, so an unknown name changes nothing: with
  // `move_` at moving, setMove("gone") parses to moving, setField finds no difference and
  // `changed` stays silent.
  return fallback;
}

using Ext = DirectSetup::Extension;
using Cfg = DirectSetup::Configuration;
using Mv = DirectSetup::Move;
using Step = DirectSetup::Step;
using Guide = ExtensionSettingsGuide;

// True only when the value differed, which is the setters' condition for emitting `changed`.
template <class T>
bool setField(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

SetupState::SetupState(QObject* parent) : QObject(parent) {}

SetupState::~SetupState() {
  // The callback given in attach() captures this object, so it must be cleared before the object
  // goes.
  if (model_) model_->onChange({});
}

void SetupState::attach(DirectSetup& model) {
  model_ = &model;
  model.onChange([this] { Q_EMIT changed(); });
  // Every activation of the app re-measures the set-up.
  if (qGuiApp)
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // This object is the connection's context, so Qt drops the connection when it is destroyed.
      if (state == Qt::ApplicationActive) becameActive();
    });
  // The getters have just switched from the staged fields to the model, so bindings must re-read
  // even if the model itself did not change.
  Q_EMIT changed();
}

// `read` is evaluated only with a model attached, so it may dereference `model_` freely. The
// setter only stages: with a model it neither stores nor signals.
#define WREN_STAGED(getter, setter, type, field, read)  \
  type SetupState::getter() const { return model_ ? read : field; } \
  void SetupState::setter(type v) {                      \
    if (!model_ && setField(field, v)) Q_EMIT changed();   \
  }

WREN_STAGED(cameBackStillOff, setCameBackStillOff, bool, cameBackStillOff_, model_->cameBackStillOff())
WREN_STAGED(finished, setFinished, bool, finished_, model_->finished())
WREN_STAGED(showInstalledNote, setShowInstalledNote, bool, showInstalledNote_, model_->showInstalledNote())
WREN_STAGED(hasTouchID, setHasTouchID, bool, hasTouchID_, model_->hasTouchID())
WREN_STAGED(installedElsewhere, setInstalledElsewhere, bool, installedElsewhere_,
            model_->installedElsewhere().has_value())
WREN_STAGED(installedIsOlder, setInstalledIsOlder, bool, installedIsOlder_, model_->installedIsOlder())
WREN_STAGED(showsPage, setShowsPage, bool, showsPage_, model_->showsPage(signedIn_))
#undef WREN_STAGED

// Set by the pages: written through to the model when there is one.
bool SetupState::showHelp() const { return model_ ? model_->showHelp() : showHelp_; }
// The announcement comes first and is made even when the value stays the same. With a model,
// `changed` is left to the model's callback; the staged field is not touched.
void SetupState::setShowHelp(bool v) {
  announce(v ? "showHelp" : "hideHelp");
  if (model_) return model_->setShowHelp(v);
  if (setField(showHelp_, v)) Q_EMIT changed();
}
bool SetupState::deferred() const { return model_ ? model_->deferred() : deferred_; }
void SetupState::setDeferred(bool v) {
  announce(v ? "defer" : "undefer");
  if (model_) return model_->setDeferred(v);
  if (setField(deferred_, v)) Q_EMIT changed();
}
bool SetupState::openAtLogin() const { return model_ ? model_->openAtLogin() : openAtLogin_; }
// Unlike the two setters above, this one is not announced through `requested`.
void SetupState::setOpenAtLogin(bool v) {
  if (model_) return model_->setOpenAtLogin(v);
  if (setField(openAtLogin_, v)) Q_EMIT changed();
}

DirectSetup::Extension SetupState::extValue() const { return model_ ? model_->ext() : ext_; }
DirectSetup::Configuration SetupState::configurationValue() const {
  return model_ ? model_->configuration() : configuration_;
}
DirectSetup::Move SetupState::moveValue() const { return model_ ? model_->move() : move_; }
// The model works out the step from the sign-in state passed in here, so the result can change
// through setSignedIn() alone.
DirectSetup::Step SetupState::stepValue() const { return model_ ? model_->step(signedIn_) : step_; }
ExtensionSettingsGuide SetupState::guideValue() const { return model_ ? model_->guide() : guide_; }

QString SetupState::ext() const { return name(extValue()); }
void SetupState::setExt(const QString& v) {
  if (!model_ &&
      setField(ext_, parse(v, {Ext::unknown, Ext::off, Ext::waiting, Ext::on, Ext::restart, Ext::failed}, ext_)))
    Q_EMIT changed();
}
QString SetupState::configuration() const { return name(configurationValue()); }
void SetupState::setConfiguration(const QString& v) {
  if (!model_ && setField(configuration_, parse(v,
                                              {Cfg::unknown, Cfg::missing, Cfg::asking, Cfg::installed,
                                               Cfg::refused, Cfg::failed},
                                              configuration_)))
    Q_EMIT changed();
}
QString SetupState::move() const { return name(moveValue()); }
void SetupState::setMove(const QString& v) {
  if (!model_ && setField(move_, parse(v, {Mv::idle, Mv::moving, Mv::failed}, move_))) Q_EMIT changed();
}
QString SetupState::guide() const { return name(guideValue()); }
void SetupState::setGuide(const QString& v) {
  if (!model_ && setField(guide_, parse(v, {Guide::privacySecurity, Guide::networkExtensions, Guide::generic}, guide_)))
    Q_EMIT changed();
}
QString SetupState::step() const { return name(stepValue()); }
void SetupState::setStep(const QString& v) {
  if (!model_ && setField(step_, parse(v, {Step::move, Step::signIn, Step::allow, Step::configuration, Step::ready},
                                      step_)))
    Q_EMIT changed();
}
// Kept here with or without a model, since the model receives it as an argument of step() and
// showsPage(). That is why this setter emits `changed` itself.
void SetupState::setSignedIn(bool v) {
  if (setField(signedIn_, v)) Q_EMIT changed();
}

void SetupState::announce(const char* action) { Q_EMIT requested(QString::fromLatin1(action)); }

// `#member` turns the method's own name into the announced text, so renaming a hook also changes
// what listeners of `requested` receive.
#define WREN_HOOK(member, call) \
  void SetupState::member() {   \
    announce(#member);          \
    if (model_) model_->call(); \
  }
WREN_HOOK(openSystemSettings, openSystemSettings)
WREN_HOOK(openHelp, openHelp)
WREN_HOOK(retryActivation, retryActivation)
WREN_HOOK(moveToApplications, moveToApplications)
WREN_HOOK(showInFileManager, showInFileManager)
WREN_HOOK(present, present)
WREN_HOOK(becameActive, becameActive)
WREN_HOOK(pageDisappeared, pageDisappeared)
WREN_HOOK(installedNoteAppeared, installedNoteAppeared)
WREN_HOOK(installedNoteSeen, installedNoteSeen)
#undef WREN_HOOK

void SetupState::pageAppeared(bool settled) {
  // The plain name stands for not settled here, whereas pageSettled() spells out both values.
  announce(settled ? "pageAppeared:settled" : "pageAppeared");
  if (model_) model_->pageAppeared(settled);
}
void SetupState::pageSettled(bool settled) {
  announce(settled ? "pageSettled:true" : "pageSettled:false");
  if (model_) model_->pageSettled(settled);
}

void SetupState::finish() {
  announce("finish");
  if (model_) return model_->finish();
  // Without a model the action stages its own result, so a page bound to `finished` still moves
  // on.
  if (setField(finished_, true)) Q_EMIT changed();
}

void SetupState::installConfiguration() {
  // The model is not called even when attached; the work depends on a listener to the second
  // signal.
  announce("installConfiguration");
  Q_EMIT installConfigurationRequested();
}

// Within this class the name hides QObject::connect, so attach() has to write that one out in
// full.
void SetupState::connect() {
  announce("connect");
  Q_EMIT connectRequested();
}

}  // namespace wren::ui
