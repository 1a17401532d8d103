/*
 * Derives the sidebar's rows and its footer from the model's tab and sign-in state, read anew at
 * each call. The functions ending in `For` hold the rules and need no adapter; the members feed
 * them from `tab` and `signedIn` and convert the result for QML. The account section has no row,
 * as the footer stands for it.
 */
#include "ui/connect/SidebarLook.h"

#include <QVariantMap>

#include "core/text/TextLookup.h"

namespace wren::ui {

using Tab = AppModel::Tab;

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

std::vector<SidebarLook::Row> SidebarLook::rowsFor(Tab tab) {
  std::vector<Row> rows{
      {Tab::connect, "power", "Connect"},
      {Tab::locations, "globe", "Locations"},
      {Tab::protection, "shield", "Protection"},
      {Tab::skip, "split", "Split tunnelling"},
  };
  // On the account tab no row matches, and `footerActiveFor` marks the footer instead, provided
  // the user is signed in.
  for (auto& row : rows) row.selected = row.tab == tab;
  return rows;
}

bool SidebarLook::footerActiveFor(Tab tab, bool signedIn) { return signedIn && tab == Tab::account; }

double SidebarLook::footerFill(bool active, bool hovered) {
  // Active wins over hover, so a hovered active footer stays at 0.09.
  if (active) return 0.09;
  return hovered ? 0.05 : 0.0;
}

std::string_view SidebarLook::footerTipFor(bool signedIn) {
  return signedIn ? "Account (Ctrl+4)" : "Sign in";
}

SidebarLook::SidebarLook(QObject* parent) : ModelLook(parent) {}

Tab SidebarLook::tab() const { return adapter() ? adapter()->model().tab() : Tab::connect; }

bool SidebarLook::signedIn() const { return adapter() && adapter()->model().isSignedIn(); }

QVariantList SidebarLook::rows() const {
  QVariantList out;
  for (const auto& row : rowsFor(tab())) {
    QVariantMap map;
    map[QStringLiteral("tab")] = static_cast<int>(row.tab);
    map[QStringLiteral("symbol")] = text(row.symbol);
    map[QStringLiteral("title")] = text(row.title);
    map[QStringLiteral("selected")] = row.selected;
    out.push_back(map);
  }
  return out;
}

bool SidebarLook::footerActive() const { return footerActiveFor(tab(), signedIn()); }

QString SidebarLook::footerTip() const { return text(footerTipFor(signedIn())); }

QString SidebarLook::footerText() const {
  if (!signedIn()) return QString::fromStdString(L("Sign in"));
  // `signedIn` is false without an adapter, so the pointer is set by this point.
  const auto& account = adapter()->model().account();
  // A missing account, a missing email and an empty one all fall through to the plain label.
  if (account && account->email && !account->email->empty()) return QString::fromStdString(*account->email);
  return QString::fromStdString(L("Account"));
}

void SidebarLook::select(int tab) {
  if (adapter()) adapter()->model().setTab(static_cast<Tab>(tab));
}

}  // namespace wren::ui
