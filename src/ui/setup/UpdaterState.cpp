/*
 * Gives the update page its state, read from the attached updater or, without one, from staged
 * fields. The phase is the central value: phaseValue() supplies it in the same form for both
 * sources, and the phase name, the fraction, the updating flag and the page texts build on it.
 * Staged setters are ignored once an updater is attached, except for the page's visibility, which
 * is written through.
 */
#include "ui/setup/UpdaterState.h"

namespace wren::ui {

namespace {

using PhaseKind = DirectUpdater::Phase::Kind;

// phaseValue() also uses these names in reverse, to turn staged text back into a kind, so each
// must stay distinct.
QString kindName(PhaseKind k) {
  switch (k) {
    case PhaseKind::downloading: return QStringLiteral("downloading");
    case PhaseKind::connecting: return QStringLiteral("connecting");
    case PhaseKind::checking: return QStringLiteral("checking");
    case PhaseKind::installing: break;
  }
  return QStringLiteral("installing");
}

template <class T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

UpdaterState::UpdaterState(QObject* parent) : QObject(parent) {}

UpdaterState::~UpdaterState() {
  // The updater's callback captures this object and must not remain after it.
  if (updater_) updater_->onChange({});
}

void UpdaterState::attach(DirectUpdater& updater) {
  updater_ = &updater;
  updater.onChange([this] { Q_EMIT changed(); });
  Q_EMIT changed();
}

bool UpdaterState::available() const { return updater_ ? updater_->available().has_value() : available_; }
void UpdaterState::setAvailable(bool v) {
  if (!updater_ && assign(available_, v)) Q_EMIT changed();
}
// With an updater, the version exists only as part of an available release; no release reads as an
// empty string.
QString UpdaterState::version() const {
  if (!updater_) return version_;
  return updater_->available() ? q(updater_->available()->version) : QString();
}
void UpdaterState::setVersion(const QString& v) {
  if (!updater_ && assign(version_, v)) Q_EMIT changed();
}
bool UpdaterState::showPage() const { return updater_ ? updater_->showPage() : showPage_; }
void UpdaterState::setShowPage(bool v) {
  if (updater_) return updater_->setShowPage(v);
  if (assign(showPage_, v)) Q_EMIT changed();
}
// The gate's part can be true before there is an install or a phase, so it is asked separately.
// Without an updater only the staged install flag and phase count.
bool UpdaterState::updating() const {
  return (updater_ && updater_->updatingFromGate()) || installing() || phaseValue().has_value();
}

bool UpdaterState::installing() const { return updater_ ? updater_->installing() : installing_; }
void UpdaterState::setInstalling(bool v) {
  if (!updater_ && assign(installing_, v)) Q_EMIT changed();
}
QString UpdaterState::failure() const {
  if (!updater_) return failure_;
  return updater_->failure() ? q(*updater_->failure()) : QString();
}
void UpdaterState::setFailure(const QString& v) {
  if (!updater_ && assign(failure_, v)) Q_EMIT changed();
}
bool UpdaterState::retryable() const { return updater_ ? updater_->retryable() : retryable_; }
void UpdaterState::setRetryable(bool v) {
  if (!updater_ && assign(retryable_, v)) Q_EMIT changed();
}
QString UpdaterState::phase() const {
  const auto p = phaseValue();
  return p ? kindName(p->kind) : QString();
}
// The text is stored unchecked. An unknown one such as "paused" still emits `changed`, but phase()
// then reads back empty because no kind matches.
void UpdaterState::setPhase(const QString& v) {
  if (!updater_ && assign(phase_, v)) Q_EMIT changed();
}
double UpdaterState::fraction() const {
  const auto p = phaseValue();
  // Both the phase and its fraction may be absent, and either case gives -1. A staged 0.4 reads as
  // 0.4 during "downloading" but as -1 during "checking".
  return p && p->fraction ? *p->fraction : -1;
}
void UpdaterState::setFraction(double v) {
  if (!updater_ && assign(fraction_, v)) Q_EMIT changed();
}

QString UpdaterState::unopenedLink() const {
  if (!updater_) return unopenedLink_;
  return updater_->unopenedLink() ? q(*updater_->unopenedLink()) : QString();
}
void UpdaterState::setUnopenedLink(const QString& v) {
  if (!updater_ && assign(unopenedLink_, v)) Q_EMIT changed();
}

bool UpdaterState::packageManaged() const { return updater_ ? updater_->packageManaged() : packageManaged_; }
void UpdaterState::setPackageManaged(bool v) {
  if (!updater_ && assign(packageManaged_, v)) Q_EMIT changed();
}

std::optional<DirectUpdater::Phase> UpdaterState::phaseValue() const {
  if (updater_) return updater_->phase();
  for (PhaseKind k : {PhaseKind::downloading, PhaseKind::connecting, PhaseKind::checking, PhaseKind::installing}) {
    if (kindName(k) != phase_) continue;
    DirectUpdater::Phase p{k, std::nullopt};
    // Only a download carries a fraction, and a negative staged value means unknown, so it is left
    // out.
    if (k == PhaseKind::downloading && fraction_ >= 0) p.fraction = fraction_;
    return p;
  }
  return std::nullopt;
}

UpdatePage::Texts UpdaterState::texts() const {
  if (updater_) return UpdatePage::texts(*updater_);
  // Empty staged failure text has to become nullopt, since the optional is what tells a failure
  // from none; the link is passed as a plain string.
  return UpdatePage::texts(failure_.isEmpty() ? std::nullopt : std::optional<std::string>(failure_.toStdString()),
                           retryable_, installing_, phaseValue(), version_.toStdString(),
                           UpdatePage::Install{.packageManaged = packageManaged_, .unopenedLink = unopenedLink_.toStdString()});
}

void UpdaterState::install() {
  // The busy state comes from the same texts the page shows, so button and guard agree.
  if (busy()) return;
  Q_EMIT installRequested();
}

// Goes through the setter so that an attached updater is told as well. wanted() turns false
// although the release is still available.
void UpdaterState::later() { setShowPage(false); }

}  // namespace wren::ui
