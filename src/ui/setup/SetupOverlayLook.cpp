/*
 * Works out what lies over the main window from the set-up state, the updater state and two flags.
 * Changes in any of them end in one changed signal, upon which the getters compute their answers
 * afresh through coverValue(), so cover, page and dots agree. The only memory is the last seen
 * set-up values, which setupChanged() compares with the new ones to notice transitions, and the
 * timed confirmation flag.
 */
#include "ui/setup/SetupOverlayLook.h"

#include <QVariantMap>

#include "app/signin/SignInScreens.h"
#include "ui/account/AccountText.h"
#include "ui/setup/SetupPages.h"

namespace wren::ui {

namespace {

using Cover = UpdatePage::Cover;
using Step = DirectSetup::Step;

// The reverse of stepName(); a name that matches no step gives the move step.
Step stepNamed(const QString& name) {
  for (Step s : DirectSetup::allSteps)
    if (QString::fromUtf8(toString(s).data(), static_cast<qsizetype>(toString(s).size())) == name) return s;
  return Step::move;
}

QString stepName(Step s) { return QString::fromUtf8(toString(s).data(), static_cast<qsizetype>(toString(s).size())); }

}  // namespace

SetupOverlayLook::SetupOverlayLook(QObject* parent) : QObject(parent) {
  hold_.setSingleShot(true);
  hold_.setInterval(1400);
  QObject::connect(&hold_, &QTimer::timeout, this, [this] {
    justAllowed_ = false;
    Q_EMIT changed();
  });
}

void SetupOverlayLook::setSetup(SetupState* v) {
  if (setup_ == v) return;
  // Without this the former state would go on calling setupChanged(), which reads the new one.
  if (setup_) disconnect(setup_, nullptr, this, nullptr);
  setup_ = v;
  lastExt_.reset();
  lastStep_.reset();
  lastFinished_ = false;
  if (setup_) {
    // The starting values are recorded before connecting, so attaching to a set-up that is already
    // finished or turned on doesn't count as a transition.
    lastExt_ = setup_->extValue();
    lastStep_ = setup_->stepValue();
    lastFinished_ = setup_->finished();
    QObject::connect(setup_, &SetupState::changed, this, &SetupOverlayLook::setupChanged);
  }
  Q_EMIT changed();
}

void SetupOverlayLook::setUpdater(UpdaterState* v) {
  if (updater_ == v) return;
  if (updater_) disconnect(updater_, nullptr, this, nullptr);
  updater_ = v;
  if (updater_) QObject::connect(updater_, &UpdaterState::changed, this, &SetupOverlayLook::changed);
  Q_EMIT changed();
}

void SetupOverlayLook::setAppPageUp(bool v) {
  if (appPageUp_ == v) return;
  appPageUp_ = v;
  Q_EMIT changed();
}

void SetupOverlayLook::setPendingAction(bool v) {
  if (pendingAction_ == v) return;
  pendingAction_ = v;
  Q_EMIT changed();
}

void SetupOverlayLook::setAllowedHold(int ms) {
  if (hold_.interval() == ms) return;
  // Changing the interval of a running QTimer restarts it, so a change made during the
  // confirmation counts the new time from that moment.
  hold_.setInterval(ms);
  Q_EMIT changed();
}

void SetupOverlayLook::setupChanged() {
  // Runs only from the signal of the attached state, so the pointer is set here.
  SetupState& s = *setup_;
  const auto ext = s.extValue();
  const auto step = s.stepValue();
  const bool finished = s.finished();
  // Only a service that was seen off (not merely unmeasured) and then turned on is confirmed, so a
  // launch that finds it on already shows nothing.
  if (ext == DirectSetup::Extension::on && lastExt_ && *lastExt_ != DirectSetup::Extension::on &&
      *lastExt_ != DirectSetup::Extension::unknown) {
    justAllowed_ = true;
    // Starting a running timer begins it again, so a second turn-on gets the full hold.
    hold_.start();
  }
  // Leaving the move step doesn't count, because footNote() is false there and the note first
  // appears on the step after it. Going from allow to configuration does count.
  const bool stepMoved = lastStep_ && *lastStep_ != step && *lastStep_ != Step::move;
  const bool justFinished = finished && !lastFinished_;
  // The new values are stored before installedNoteSeen() is called. Should that call emit changed,
  // the nested run compares equal values and doesn't report the same transition twice.
  lastExt_ = ext;
  lastStep_ = step;
  lastFinished_ = finished;
  if (stepMoved || justFinished) s.installedNoteSeen();
  Q_EMIT changed();
}

// Only gathers the inputs; which cover wins when several apply is decided in UpdatePage::cover().
UpdatePage::Cover SetupOverlayLook::coverValue() const {
  UpdatePage::CoverInputs in;
  in.justAllowed = justAllowed_;
  if (setup_) {
    in.setupShowsPage = setup_->showsPage();
    in.step = setup_->stepValue();
    in.setupFinished = setup_->finished();
  } else {
    // Nothing to decide the set-up by: no set-up cover.
    in.step = Step::ready;
    in.setupFinished = true;
  }
  in.appPageUp = appPageUp_;
  in.pendingAction = pendingAction_;
  in.updateWanted = updater_ && updater_->wanted();
  return UpdatePage::cover(in);
}

QString SetupOverlayLook::cover() const {
  switch (coverValue()) {
    case Cover::allowedConfirmation: return QStringLiteral("allowedConfirmation");
    case Cover::setupPage: return QStringLiteral("setupPage");
    case Cover::signInDots: return QStringLiteral("signInDots");
    case Cover::updatePage: return QStringLiteral("updatePage");
    case Cover::nothing: break;
  }
  return QStringLiteral("nothing");
}

QString SetupOverlayLook::page() const {
  switch (coverValue()) {
    case Cover::allowedConfirmation: return QStringLiteral("allow");
    case Cover::setupPage: return setup_ ? stepName(setup_->stepValue()) : QString();
    default: return {};
  }
}

// While the confirmation is up, the dots stay on allow even if the set-up has already moved on to
// its next step, matching what page() gives. With no set-up attached they stand at move.
QString SetupOverlayLook::dotsStep() const {
  if (coverValue() == Cover::allowedConfirmation) return stepName(Step::allow);
  return setup_ ? stepName(setup_->stepValue()) : stepName(Step::move);
}

bool SetupOverlayLook::footNote() const { return dotsStep() != stepName(Step::move); }

QString SetupOverlayLook::supportAddress() {
  return QString::fromStdString(AccountLinks::supportAddress(signinscreens::siteHost()));
}

QVariantList SetupOverlayLook::dots(const QString& step) {
  QVariantList out;
  for (const auto& d : SetupPages::dots(stepNamed(step)))
    out.append(QVariantMap{{QStringLiteral("current"), d.current}, {QStringLiteral("passed"), d.passed}});
  return out;
}

QString SetupOverlayLook::dotsLabel(const QString& step) {
  return QString::fromStdString(SetupPages::dotsLabel(stepNamed(step)));
}

}  // namespace wren::ui
