#pragma once
// The auto-connect place row: the label of the stored choice ("last", "fastest" or "pick:" and a
// server id) and the places offered for picking. A stored pick whose server is not offered (offline,
// gone) reads as the last used place; the stored value is left as it is. Choosing does not connect.
// Recomputes on the adapter's `changed()`. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

#include "core/records/FleetServer.h"
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class AutoConnectPlaceLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// Translated.
  Q_PROPERTY(QString current READ current NOTIFY changed)
  /// Each {id, label (translated)}, in fleet order.
  Q_PROPERTY(QVariantList places READ places NOTIFY changed)

 public:
  static constexpr std::string_view pickPrefix = "pick:";

  explicit AutoConnectPlaceLook(QObject* parent = nullptr);

  QString current() const;
  QVariantList places() const;

  Q_INVOKABLE void chooseLast();
  Q_INVOKABLE void chooseFastest();
  /// Picks one of the offered places; an id not offered now does nothing.
  Q_INVOKABLE void choosePlace(const QString& id);

  /// The label of a stored choice over the offered places, translated.
  static std::string label(const std::string& choice, const std::vector<FleetServer>& places);
  /// A menu item: the country's name, then " · " and the server's name when it has one.
  static std::string itemLabel(const FleetServer& place);

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override { Q_EMIT changed(); }
};

}  // namespace wren::ui
