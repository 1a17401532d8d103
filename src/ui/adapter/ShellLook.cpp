/*
 * Derives the window shell's texts from the model each time a property is read, keeping no copy.
 * The static functions are fixed rules over tunnel state, tab and e-mail; the getters feed them
 * the adapter's current values, or defaults while there is no adapter. recompute() only emits
 * changed(), upon which QML bindings read the getters again. account() is the one method here that
 * acts on the model.
 */
#include "ui/adapter/ShellLook.h"

#include "ui/adapter/ModelAdapter.h"

namespace wren::ui {

ShellLook::Status ShellLook::describe(TunnelState::Kind kind) {
  using K = TunnelState::Kind;
  switch (kind) {
    case K::disconnected:
      return {"Not connected", "textFaint"};
    case K::connecting:
    case K::reasserting:
      return {"Connecting", "textDim"};
    case K::connected:
      return {"Protected", "mint"};
    case K::disconnecting:
      return {"Disconnecting", "textDim"};
    case K::failed:
      // Shares its words with the disconnected state; only the colour tells a failure apart.
      return {"Not connected", "amber"};
  }
  // Reached only by a value outside the cases above, which then reads as disconnected.
  return {"Not connected", "textFaint"};
}

std::string_view ShellLook::pageTitle(AppModel::Tab tab) {
  using T = AppModel::Tab;
  switch (tab) {
    case T::connect:
      return "Connect";
    case T::locations:
      return "Locations";
    case T::protection:
      return "Protection";
    case T::account:
      return "Account";
    case T::skip:
      return "Split tunnelling";
  }
  return "Connect";
}

QString ShellLook::initial(const std::optional<std::string>& email) {
  if (email) {
    for (const QChar c : QString::fromStdString(*email)) {
      if (c.isLetterOrNumber()) return QString(c).toUpper();
    }
  }
  return QStringLiteral("W");
}

ShellLook::ShellLook(QObject* parent) : ModelLook(parent) {}

QString ShellLook::pageTitleNow() const {
  const auto title = pageTitle(adapter() ? adapter()->model().tab() : AppModel::Tab::connect);
  // The size is passed along because a string_view promises no terminating zero.
  return QString::fromUtf8(title.data(), static_cast<int>(title.size()));
}

bool ShellLook::statusShown() const {
  return adapter() && adapter()->model().tab() != AppModel::Tab::connect;
}

QString ShellLook::statusText() const {
  const auto s =
      describe(adapter() ? adapter()->model().tunnel().state().kind : TunnelState::Kind::disconnected);
  return QString::fromUtf8(s.text.data(), static_cast<int>(s.text.size()));
}

QString ShellLook::statusColour() const {
  const auto s =
      describe(adapter() ? adapter()->model().tunnel().state().kind : TunnelState::Kind::disconnected);
  return QString::fromUtf8(s.colour.data(), static_cast<int>(s.colour.size()));
}

QString ShellLook::accountInitial() const {
  if (!adapter() || !adapter()->model().account()) return initial(std::nullopt);
  return initial(adapter()->model().account()->email);
}

QString ShellLook::accountText() const {
  if (!adapter() || !adapter()->model().isSignedIn()) return QStringLiteral("Sign in");
  const auto& email = adapter()->model().account()->email;
  // A missing and an empty e-mail both read "Account".
  return email && !email->empty() ? QString::fromStdString(*email) : QStringLiteral("Account");
}

void ShellLook::account() {
  if (!adapter()) return;
  auto& m = adapter()->model();
  if (m.isSignedIn()) {
    m.setTab(AppModel::Tab::account);
  } else {
    m.setPendingAction(AppModel::PendingAction::signIn());
  }
}

}  // namespace wren::ui
