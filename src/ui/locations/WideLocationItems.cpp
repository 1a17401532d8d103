/*
 * Holds a copy of the location items and tells QML about them only when they differ. recompute()
 * fetches the list and its source flag from the model, items() converts the stored list to maps on
 * each read, and choose() finds the id in a fresh list before passing the item on. Without an
 * adapter the list is empty and choosing does nothing.
 */
#include "ui/locations/WideLocationItems.h"

#include <QVariantMap>

#include <algorithm>

namespace wren::ui {

WideLocationItems::WideLocationItems(QObject* parent) : ModelLook(parent) {}

void WideLocationItems::recompute() {
  std::vector<WideLocations::Item> next;
  bool fleet = false;
  if (adapter()) {
    next = WideLocations::items(adapter()->model());
    fleet = WideLocations::fromFleet(adapter()->model());
  }
  // Both values share one signal, so both are compared. Skipping equal results spares QML from
  // rebuilding its items on model changes that do not touch them.
  if (next == items_ && fleet == fromFleet_) return;
  items_ = std::move(next);
  fromFleet_ = fleet;
  Q_EMIT itemsChanged();
}

QVariantMap WideLocationItems::toMap(const WideLocations::Item& item) {
  // A missing flag reaches QML as an empty string, so `flag` can be read without a test for
  // undefined.
  return {{QStringLiteral("id"), QString::fromStdString(item.id)},
          {QStringLiteral("country"), QString::fromStdString(item.country)},
          {QStringLiteral("flag"), item.flag ? QString::fromStdString(*item.flag) : QString()},
          {QStringLiteral("city"), QString::fromStdString(item.city)},
          {QStringLiteral("down"), item.down},
          {QStringLiteral("selected"), item.selected},
          {QStringLiteral("mayFail"), item.mayFail}};
}

QVariantList WideLocationItems::items() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(items_.size()));
  for (const auto& item : items_) out.push_back(toMap(item));
  return out;
}

void WideLocationItems::choose(const QString& id) {
  if (!adapter()) return;
  // Read afresh: the model may have changed since the last recompute reached QML.
  const auto now = WideLocations::items(adapter()->model());
  const std::string key = id.toStdString();
  auto it = std::find_if(now.begin(), now.end(), [&](const WideLocations::Item& i) { return i.id == key; });
  if (it != now.end()) WideLocations::choose(*it, *adapter());
}

}  // namespace wren::ui
