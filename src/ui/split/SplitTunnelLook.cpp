/*
 * Turns the page's field text and the model's skip list into translated strings and rows for QML,
 * and hands edits back to the model. Typed text arrives through setText; add trims it, offers it
 * to the model and then either shows the refusal or empties the field. Without an adapter the list
 * and the count are empty and edits change nothing.
 */
#include "ui/split/SplitTunnelLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "core/split/SkipList.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

// Returns a view into `text`, so the caller's string must outlive it.
std::string_view trimWith(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

SplitTunnelLook::SplitTunnelLook(QObject* parent) : ModelLook(parent) {}

void SplitTunnelLook::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Q_EMIT textChanged();
  // Reached only when the text really changed; setting the same text again leaves a refusal
  // showing.
  setError({});
}

void SplitTunnelLook::setError(const QString& error) {
  if (error == error_) return;
  error_ = error;
  Q_EMIT errorChanged();
}

bool SplitTunnelLook::addEnabled(std::string_view text) { return !trimWith(text, " \t").empty(); }

std::string SplitTunnelLook::trimmed(std::string_view text) { return std::string(trimWith(text, " \t\n\r\v\f")); }

std::string SplitTunnelLook::countLine(std::size_t count) {
  if (count == 0) return {};
  // The count goes in twice: as a number to pick the singular or plural form, and as text for {0},
  // so 3 reads "3 skip the VPN".
  return wren::fill(L("{0} skips the VPN", "{0} skip the VPN", static_cast<double>(count)), {std::to_string(count)});
}

std::string SplitTunnelLook::applyNote(bool tunnelOn) {
  return L(tunnelOn ? "Changes apply right away." : "Changes apply the next time you connect.");
}

QVariantList SplitTunnelLook::entries() const {
  QVariantList out;
  if (!adapter()) return out;
  for (const auto& entry : adapter()->model().skipList()) {
    const bool address = SkipList::isAddress(entry);
    out.push_back(QVariantMap{{QStringLiteral("entry"), q(entry)},
                              {QStringLiteral("address"), address},
                              {QStringLiteral("symbol"), address ? QStringLiteral("hash") : QStringLiteral("globe")},
                              {QStringLiteral("kind"), q(L(address ? "IP address" : "Website"))}});
  }
  return out;
}

QString SplitTunnelLook::countLine() const {
  return adapter() ? q(countLine(adapter()->model().skipList().size())) : QString();
}

QString SplitTunnelLook::applyNote() const { return q(applyNote(adapter() && adapter()->tunnelOn())); }

QString SplitTunnelLook::placeholder() const {
  return q(wren::fill(L("{0} or {1}"), {std::string_view(exampleSite), std::string_view("203.0.113.5")}));
}

void SplitTunnelLook::add() {
  const std::string entry = trimmed(text_.toStdString());
  // A field holding just a line break gets this far, because addEnabled strips only spaces and
  // tabs, but it trims to nothing here.
  if (entry.empty() || !adapter()) {
    Q_EMIT focusField();
    return;
  }
  if (const auto message = adapter()->model().addSkip(entry)) {
    const QString shown = q(L(*message));
    // The same refusal twice shows (and announces) again.
    setError(shown);
    // Emitted apart from errorChanged, which stays silent when the message is the same as before.
    Q_EMIT announce(shown);
    return;
  }
  // Going through setText also clears the refusal left by an earlier try.
  setText({});
  Q_EMIT focusField();
}

void SplitTunnelLook::remove(const QString& entry) {
  if (adapter()) adapter()->model().removeSkip(entry.toStdString());
}

void SplitTunnelLook::turnOffKillSwitch() {
  if (!adapter() || busy()) return;
  adapter()->run([](AppModel& m) { return m.turnOffKillSwitchForSkip(); });
}

}  // namespace wren::ui
