/*
 * Presents the app model's protection settings as switches, a summary with an optional fix, and a
 * packet size picker. Apart from the motion setting and the version line, values are read from the
 * model on demand, and the wording and rules come from ProtectionRules. The setters that write to
 * the model emit nothing themselves; the page refreshes when the adapter reports the change and
 * recompute() sends changed(). Without an adapter the switches read as off and their setters do
 * nothing.
 */
#include "ui/protection/ProtectionLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "core/text/TextLookup.h"
#include "ui/account/AccountText.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

}  // namespace

// The version line is built once, because its property is CONSTANT and QML is not told of later
// changes.
ProtectionLook::ProtectionLook(QObject* parent)
    : ModelLook(parent),
      versionLine_(q(ProtectionRules::versionLine(AccountText::appVersion()))) {}

void ProtectionLook::setReduceMotion(bool on) {
  if (on == reduceMotion_) return;
  reduceMotion_ = on;
  Q_EMIT changed();
}

// Empty means there is no account to ask, which is kept apart from a known "off" so that the rules
// can tell the two cases.
std::optional<bool> ProtectionLook::dnsBlocking() const {
  if (!adapter() || !adapter()->model().account()) return std::nullopt;
  return adapter()->model().account()->dnsBlocking;
}

std::optional<ProtectionRules::Fix> ProtectionLook::fix() const {
  if (!adapter()) return std::nullopt;
  return ProtectionRules::fix(autoConnect(), dnsBlocking());
}

QVariantList ProtectionLook::checks() const {
  QVariantList out;
  // onCount() passes the same three inputs in the same order, so the number in the title agrees
  // with these rows.
  for (const auto& check : ProtectionRules::checks(killSwitch(), dnsBlocking(), autoConnect())) {
    const QString name = q(L(check.name));
    const QString state = q(L(check.on ? "On" : "Off"));
    out.push_back(QVariantMap{{QStringLiteral("name"), name},
                              {QStringLiteral("on"), check.on},
                              {QStringLiteral("accessibleName"), name + QStringLiteral(": ") + state}});
  }
  return out;
}

int ProtectionLook::onCount() const {
  return ProtectionRules::onCount(ProtectionRules::checks(killSwitch(), dnsBlocking(), autoConnect()));
}

// The 3 is the number of settings fed to the checks and must match the total given to title().
bool ProtectionLook::allOn() const { return adapter() && onCount() == 3; }

QString ProtectionLook::title() const { return q(ProtectionRules::title(onCount(), 3)); }

QString ProtectionLook::line() const { return q(ProtectionRules::line(allOn(), fix())); }

QString ProtectionLook::fixLabel() const {
  const auto f = fix();
  return f ? q(L(f->label)) : QString();
}

void ProtectionLook::runFix() {
  // A fix exists only when there is an adapter, so the calls below use adapter() without testing
  // it again.
  const auto f = fix();
  if (!f) return;
  if (f->kind == ProtectionRules::FixKind::autoConnect) {
    adapter()->model().setAutoConnect(true);
  } else {
    adapter()->run([](AppModel& m) { return m.setDnsBlocking(true); });
  }
}

bool ProtectionLook::killSwitch() const { return adapter() && adapter()->model().killSwitch(); }

void ProtectionLook::setKillSwitch(bool on) {
  if (adapter() && on != killSwitch()) adapter()->model().setKillSwitch(on);
}

// An unknown state shows as off here, while the checks and the fix still receive it as unknown.
bool ProtectionLook::trackers() const { return dnsBlocking().value_or(false); }

// Changing this needs a signed-in account and an idle model; setTrackers() tests the same
// condition, so a call from QML cannot get past it.
bool ProtectionLook::trackersEnabled() const {
  return adapter() && adapter()->model().isSignedIn() && !adapter()->model().busy();
}

void ProtectionLook::setTrackers(bool on) {
  // The shown value stays the account's until the service has taken the change.
  if (!trackersEnabled() || on == trackers()) return;
  adapter()->run([on](AppModel& m) { return m.setDnsBlocking(on); });
}

QString ProtectionLook::trackersLine() const { return q(ProtectionRules::trackersLine(trackers())); }

bool ProtectionLook::autoConnect() const { return adapter() && adapter()->model().autoConnect(); }

void ProtectionLook::setAutoConnect(bool on) {
  if (adapter() && on != autoConnect()) adapter()->model().setAutoConnect(on);
}

bool ProtectionLook::onDemand() const { return adapter() && adapter()->model().onDemand(); }

void ProtectionLook::setOnDemand(bool on) {
  if (adapter() && on != onDemand()) adapter()->model().setOnDemand(on);
}

// Not a plain negation: without an adapter this is false, so the tile does not claim that access
// is allowed.
bool ProtectionLook::lanAccess() const { return adapter() && !adapter()->model().blockLan(); }

void ProtectionLook::setLanAccess(bool on) {
  // Takes effect only while the kill switch is on. The value is inverted on the way in, so turning
  // access on calls setBlockLan(false).
  if (adapter() && killSwitch() && on != lanAccess()) adapter()->model().setBlockLan(!on);
}

QString ProtectionLook::lanLine() const {
  // Passes the model's own blockLan rather than lanAccess(), since both are false when there is no
  // adapter.
  return q(ProtectionRules::lanLine(killSwitch(), adapter() && adapter()->model().blockLan()));
}

bool ProtectionLook::showLocalSites() const {
  return adapter() && adapter()->model().localSitesCountry().has_value();
}

bool ProtectionLook::localSites() const { return adapter() && adapter()->model().localSitesOn(); }

void ProtectionLook::setLocalSites(bool on) {
  // Always an explicit choice, even when it equals the country's default.
  if (localSitesEnabled()) adapter()->model().setLocalSitesChoice(on);
}

QString ProtectionLook::localSitesLine() const { return q(ProtectionRules::localSitesLine(killSwitch())); }

int ProtectionLook::packetIndex() const {
  // No adapter gives -1, the same result as a size that the picker does not name.
  return adapter() ? ProtectionRules::packetIndex(adapter()->model().packetSize()) : -1;
}

void ProtectionLook::setPacketIndex(int index) {
  // The range test comes before the array lookup and also turns away the -1 that packetIndex() can
  // return.
  if (!adapter() || packetLocked() || index < 0 || index >= 3) return;
  const auto size = ProtectionRules::packetSizes[index];
  // Compares sizes, so picking the current entry again writes nothing.
  if (size != adapter()->model().packetSize()) adapter()->model().setPacketSize(size);
}

bool ProtectionLook::packetLocked() const {
  return adapter() && ProtectionRules::packetLocked(adapter()->tunnelOn(), adapter()->tunnelBusy());
}

QString ProtectionLook::packetSummary() const {
  // Without an adapter the size is 0, and the summary ends in "· 0".
  const auto size = adapter() ? adapter()->model().packetSize() : 0;
  return q(L("Packet size") + " · " + std::to_string(size));
}

QString ProtectionLook::packetExplanation() const {
  return q(L(ProtectionRules::packetExplanation(adapter() ? adapter()->model().packetSize() : 0)));
}

}  // namespace wren::ui
