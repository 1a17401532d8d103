/*
 * Tracks how far the approval of an extension has come by folding events into one state. `apply`
 * derives the next state from the old one and returns it only when it changed, but its flags may
 * change even when nothing is returned. Only a properties answer can move the machine out of `on`.
 * The remaining functions turn states and guides into text and choose a guide by major system
 * version.
 */
#include "core/setup/ExtensionApproval.h"

#include <algorithm>
#include <array>

namespace wren {

namespace {
// A name's position is the enumerator's value in both conversions, so this order must follow
// `ExtensionApproval`.
constexpr std::array<std::string_view, 6> approvalNames{"unknown", "notRequested", "waiting",
                                                        "on",      "restart",      "failed"};
}

std::string_view toString(ExtensionApproval state) { return approvalNames[static_cast<std::size_t>(state)]; }

std::optional<ExtensionApproval> extensionApprovalFrom(std::string_view text) {
  for (std::size_t i = 0; i < approvalNames.size(); ++i) {
    if (approvalNames[i] == text) return static_cast<ExtensionApproval>(i);
  }
  return std::nullopt;
}

std::optional<ExtensionApproval> ExtensionApprovalMachine::apply(const ExtensionEvent& event) {
  using S = ExtensionApproval;
  const S old = state_;
  S next = old;

  // Every event but a properties answer leaves `on` in place and clears `stillOff`.
  auto keepOn = [&] {
    // True makes the calling branch return early with `next` still equal to `old`, so no change is
    // reported.
    if (old != S::on) return false;
    stillOff_ = false;
    return true;
  };

  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ExtensionEvent::Properties>) {
          std::vector<const ExtensionRecord*> usable;
          for (const auto& r : e.records) {
            // Records being uninstalled are dropped, so an answer holding only those is treated
            // like an empty one.
            if (!r.uninstalling) usable.push_back(&r);
          }
          auto enabled = std::find_if(usable.begin(), usable.end(), [](auto* r) { return r->enabled; });
          bool awaiting = std::any_of(usable.begin(), usable.end(), [](auto* r) { return r->awaitingApproval; });
          // An enabled record wins over one awaiting approval. If version "41" is enabled and ours
          // is "42", the state is `on` with `replacementDue_` set.
          if (enabled != usable.end()) {
            next = S::on;
            replacementDue_ = (*enabled)->bundleVersion != ourVersion_;
            stillOff_ = false;
          } else if (awaiting) {
            if (old != S::restart) next = S::waiting;
          } else if (!usable.empty()) {
            if (old != S::restart && old != S::failed) next = S::notRequested;
          } else {
            // With no usable record, `waiting` lasts only while a request is alive. A superseded
            // request leaves `waiting` but clears `requestAlive_`, so the next empty answer gives
            // `notRequested`.
            bool keep = old == S::restart || old == S::failed || (old == S::waiting && requestAlive_);
            if (!keep) next = S::notRequested;
          }
        } else if constexpr (std::is_same_v<E, ExtensionEvent::Failed>) {
          // Cleared before `keepOn` can return, because the request is over even when the state
          // stays `on`.
          requestAlive_ = false;
          if (keepOn()) return;
          // These two codes end the request but leave the state and `stillOff_` as they were.
          if (e.code == Code::requestSuperseded || e.code == Code::authorizationRequired) return;
          if (e.code == Code::unsupportedParentBundleLocation) {
            next = S::notRequested;
          } else if (e.code == Code::requestCanceled) {
            next = S::notRequested;
            stillOff_ = true;
          } else {
            next = S::failed;
          }
        } else if constexpr (std::is_same_v<E, ExtensionEvent::Submitted>) {
          requestAlive_ = true;
          if (keepOn()) return;
          // A new submission clears an earlier failure, while `waiting` and `restart` stay until a
          // later event changes them.
          if (old == S::unknown || old == S::failed) next = S::notRequested;
        } else if constexpr (std::is_same_v<E, ExtensionEvent::NeedsUserApproval>) {
          if (keepOn()) return;
          next = S::waiting;
        } else if constexpr (std::is_same_v<E, ExtensionEvent::Completed>) {
          // No `keepOn` here: even when already `on`, completion has to clear `replacementDue_`.
          next = S::on;
          requestAlive_ = false;
          replacementDue_ = false;
          stillOff_ = false;
        } else if constexpr (std::is_same_v<E, ExtensionEvent::WillCompleteAfterReboot>) {
          requestAlive_ = false;
          if (keepOn()) return;
          next = S::restart;
        } else if constexpr (std::is_same_v<E, ExtensionEvent::ReturnedFromSettings>) {
          if (keepOn()) return;
          stillOff_ = true;
        }
      },
      event.value);

  state_ = next;
  if (next == old) return std::nullopt;
  return next;
}

void ExtensionApprovalMachine::reset() {
  requestAlive_ = false;
  stillOff_ = false;
  // `on` survives a reset, and `replacementDue_` is left untouched.
  if (state_ != ExtensionApproval::on) state_ = ExtensionApproval::notRequested;
}

std::string_view toString(ExtensionSettingsGuide guide) {
  switch (guide) {
    case ExtensionSettingsGuide::privacySecurity: return "privacySecurity";
    case ExtensionSettingsGuide::networkExtensions: return "networkExtensions";
    case ExtensionSettingsGuide::generic: return "generic";
  }
  return "generic";
}

namespace ExtensionSettings {

ExtensionSettingsGuide forMajor(int major) {
  // The bounds are exclusive: 14 gives `privacySecurity`, 15 to 27 give `networkExtensions`, and
  // 28 gives `generic`.
  if (major < 15) return ExtensionSettingsGuide::privacySecurity;
  if (major < 28) return ExtensionSettingsGuide::networkExtensions;
  return ExtensionSettingsGuide::generic;
}

std::vector<std::string> settingsLinks(ExtensionSettingsGuide) {
  // No settings program here has a panel for the VPN service: the user approves its installation in
  // the system's authentication dialog, which the activation request itself brings up.
  return {};
}

}  // namespace ExtensionSettings

}  // namespace wren
