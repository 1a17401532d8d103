#pragma once
// The tray panel's map strip as its QML sees it: the pins, the selected pin and the route with its
// phase, for the world map view. Recomputed on every change of the model or of the other-VPN watch.
//
// GUI thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class TrayMapLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The strip shows while signed in.
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  /// Each {id, x, y, label}.
  Q_PROPERTY(QVariantList pins READ pins NOTIFY changed)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
  /// {homeX, homeY, serverX?, serverY?, phase} or null.
  Q_PROPERTY(QVariant route READ route NOTIFY changed)

 public:
  static constexpr int height = 96;

  explicit TrayMapLook(QObject* parent = nullptr);

  bool shown() const { return shown_; }
  QVariantList pins() const { return pins_; }
  QString selectedId() const { return selectedId_; }
  bool connected() const { return connected_; }
  bool connecting() const { return connecting_; }
  QVariant route() const { return route_; }

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override;
  void adapterReplaced() override;

  QMetaObject::Connection watchConnection_;
  bool shown_ = false;
  QVariantList pins_;
  QString selectedId_;
  bool connected_ = false;
  bool connecting_ = false;
  QVariant route_;
};

}  // namespace wren::ui
