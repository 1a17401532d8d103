/*
 * Builds the rail's items from the model's current tab and sign-in state each time QML reads them,
 * with no copy kept here. `itemsFor` makes the fixed list, `items` turns it into QML maps, and
 * `part` filters those by `bottom`. `click` takes the number stored under `tab` and changes the
 * model, not this object.
 */
#include "ui/connect/RailLook.h"

#include <QVariantMap>

namespace wren::ui {

using Tab = AppModel::Tab;

std::vector<RailLook::Item> RailLook::itemsFor(Tab tab, bool signedIn) {
  std::vector<Item> items{
      {Tab::connect, "power", "Connect"},
      {Tab::locations, "globe", "Locations"},
      {Tab::protection, "shield", "Protection"},
      {Tab::skip, "split", "Split tunnelling"},
      {Tab::account, "tabAccount", signedIn ? "Account" : "Sign in"},
  };
  for (auto& item : items) {
    // The account item is never active while signed out.
    item.active = item.tab == tab && (item.tab != Tab::account || signedIn);
  }
  return items;
}

RailLook::RailLook(QObject* parent) : ModelLook(parent) {}

QVariantList RailLook::items() const {
  // Without an adapter the rail shows the signed-out state on the connect tab.
  const auto tab = adapter() ? adapter()->model().tab() : Tab::connect;
  const bool signedIn = adapter() && adapter()->model().isSignedIn();
  QVariantList out;
  for (const auto& item : itemsFor(tab, signedIn)) {
    QVariantMap row;
    row[QStringLiteral("tab")] = static_cast<int>(item.tab);
    // A string view need not end in a zero byte, so its length is passed along.
    row[QStringLiteral("symbol")] = QString::fromUtf8(item.symbol.data(), static_cast<int>(item.symbol.size()));
    row[QStringLiteral("label")] = QString::fromUtf8(item.label.data(), static_cast<int>(item.label.size()));
    row[QStringLiteral("active")] = item.active;
    row[QStringLiteral("bottom")] = item.tab == Tab::account;
    out.push_back(row);
  }
  return out;
}

QVariantList RailLook::part(bool bottom) const {
  QVariantList out;
  for (const auto& row : items()) {
    if (row.toMap().value(QStringLiteral("bottom")).toBool() == bottom) out.push_back(row);
  }
  return out;
}

void RailLook::click(int tab) {
  if (!adapter()) return;
  auto& m = adapter()->model();
  const auto which = static_cast<Tab>(tab);
  // Returns before `setTab`: signed out, the account item only hands the model a sign-in request.
  if (which == Tab::account && !m.isSignedIn()) {
    m.setPendingAction(AppModel::PendingAction::signIn());
    return;
  }
  m.setTab(which);
}

}  // namespace wren::ui
