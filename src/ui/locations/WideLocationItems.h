#pragma once
// The desktop location items for QML: recomputed from the model on every change the adapter reports,
// each a map with id, country, flag, city, down, selected and mayFail. Picking goes through
// `choose(id)`.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "ui/adapter/ModelLook.h"
#include "ui/locations/WideLocations.h"

namespace wren::ui {

class WideLocationItems : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
  /// Whether the items are fleet servers (else public locations, shown before sign-in).
  Q_PROPERTY(bool fromFleet READ fromFleet NOTIFY itemsChanged)

 public:
  explicit WideLocationItems(QObject* parent = nullptr);

  QVariantList items() const;
  bool fromFleet() const { return fromFleet_; }
  const std::vector<WideLocations::Item>& list() const { return items_; }

  /// Picks the item of `id` as the list holds it now; an id the list no longer holds does nothing.
  Q_INVOKABLE void choose(const QString& id);

  static QVariantMap toMap(const WideLocations::Item& item);

 Q_SIGNALS:
  void itemsChanged();

 private:
  void recompute() override;

  std::vector<WideLocations::Item> items_;
  bool fromFleet_ = false;
};

}  // namespace wren::ui
