#include "ui/locations/WideLocationItems.h"

#include <QVariantMap>

#include <algorithm>

namespace wren::ui {

WideLocationItems::WideLocationItems(QObject* parent) : QObject(parent) {}

void WideLocationItems::setAdapter(ModelAdapter* adapter) {
  if (adapter == adapter_) return;
  QObject::disconnect(connection_);
  adapter_ = adapter;
  if (adapter_) connection_ = connect(adapter_, &ModelAdapter::changed, this, &WideLocationItems::recompute);
  Q_EMIT adapterChanged();
  recompute();
}

void WideLocationItems::recompute() {
  std::vector<WideLocations::Item> next;
  bool fleet = false;
  if (adapter_) {
    next = WideLocations::items(adapter_->model());
    fleet = WideLocations::fromFleet(adapter_->model());
  }
  if (next == items_ && fleet == fromFleet_) return;
  items_ = std::move(next);
  fromFleet_ = fleet;
  Q_EMIT itemsChanged();
}

QVariantMap WideLocationItems::toMap(const WideLocations::Item& item) {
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
  if (!adapter_) return;
  // Read afresh: the model may have changed since the last recompute reached QML.
  const auto now = WideLocations::items(adapter_->model());
  const std::string key = id.toStdString();
  auto it = std::find_if(now.begin(), now.end(), [&](const WideLocations::Item& i) { return i.id == key; });
  if (it != now.end()) WideLocations::choose(*it, *adapter_);
}

}  // namespace wren::ui
