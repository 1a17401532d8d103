#pragma once
// The main window's icon rail as QML sees it: one item per section and the account item at the
// bottom, the active one highlighted; a click switches the section, or asks for sign-in from the
// account item while signed out.
//
// GUI thread. Recomputes on the adapter's `changed()`.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <string_view>
#include <vector>

#include "app/model/AppModel.h"
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class RailLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// Each {tab, symbol, label (English), active, bottom}; the account item last.
  Q_PROPERTY(QVariantList items READ items NOTIFY changed)
  /// The section items, and the account item alone.
  Q_PROPERTY(QVariantList topItems READ topItems NOTIFY changed)
  Q_PROPERTY(QVariantList bottomItems READ bottomItems NOTIFY changed)

 public:
  static constexpr int width = 84;

  struct Item {
    AppModel::Tab tab;
    std::string_view symbol;
    std::string_view label;
    bool active = false;
    friend bool operator==(const Item&, const Item&) = default;
  };
  /// The items for a section and sign-in state. Pure.
  static std::vector<Item> itemsFor(AppModel::Tab tab, bool signedIn);

  explicit RailLook(QObject* parent = nullptr);
  QVariantList items() const;
  QVariantList topItems() const { return part(false); }
  QVariantList bottomItems() const { return part(true); }

  /// `tab` is a `ModelAdapter::Tab` value.
  Q_INVOKABLE void click(int tab);

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override { Q_EMIT changed(); }
  QVariantList part(bool bottom) const;

};

}  // namespace wren::ui
