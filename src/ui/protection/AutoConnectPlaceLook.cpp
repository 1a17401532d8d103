/*
 * Translates the stored auto-connect choice into a label, lists the offered places as id and label
 * pairs, and writes a new choice back to the model. Nothing is cached: the getters read the model
 * afresh, and changed() merely tells QML to ask again. Without an adapter the label falls back to
 * the last used place, the list is empty and choosing has no effect.
 */
#include "ui/protection/AutoConnectPlaceLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "core/geo/CountryName.h"
#include "core/text/TextLookup.h"

namespace wren::ui {

AutoConnectPlaceLook::AutoConnectPlaceLook(QObject* parent) : ModelLook(parent) {}

std::string AutoConnectPlaceLook::label(const std::string& choice, const std::vector<FleetServer>& places) {
  if (choice == "fastest") return L("Fastest place");
  if (choice.starts_with(pickPrefix)) {
    for (const auto& place : places)
      if (choice.size() == pickPrefix.size() + place.id.size() && choice.ends_with(place.id))
        return L(countryName(place.country));
  }
  // Also reached for "last" and for a value of unknown form.
  return L("Last used place");
}

std::string AutoConnectPlaceLook::itemLabel(const FleetServer& place) {
  std::string text = L(countryName(place.country));
  if (!place.name.empty()) text += " · " + L(place.name);
  return text;
}

QString AutoConnectPlaceLook::current() const {
  if (!adapter()) return QString::fromStdString(L("Last used place"));
  const AppModel& m = adapter()->model();
  return QString::fromStdString(label(m.autoConnectChoice(), m.autoConnectPlaces()));
}

QVariantList AutoConnectPlaceLook::places() const {
  QVariantList out;
  if (!adapter()) return out;
  for (const auto& place : adapter()->model().autoConnectPlaces()) {
    out.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(place.id)},
                              {QStringLiteral("label"), QString::fromStdString(itemLabel(place))}});
  }
  return out;
}

void AutoConnectPlaceLook::chooseLast() {
  if (adapter()) adapter()->model().chooseAutoConnect("last");
}

void AutoConnectPlaceLook::chooseFastest() {
  if (adapter()) adapter()->model().chooseAutoConnect("fastest");
}

void AutoConnectPlaceLook::choosePlace(const QString& id) {
  if (!adapter()) return;
  const std::string key = id.toStdString();
  // Checked against the current list, since the offer may have changed after the menu was filled.
  for (const auto& place : adapter()->model().autoConnectPlaces()) {
    if (place.id == key) {
      adapter()->model().chooseAutoConnect(std::string(pickPrefix) + key);
      return;
    }
  }
}

}  // namespace wren::ui
