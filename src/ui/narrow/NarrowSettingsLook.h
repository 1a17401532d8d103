#pragma once
// The narrow settings tab and its setting pages for QML: the list's elements with their value lines,
// the open page and its switch rows, recomputed on every change the adapter reports. A switch changes
// the model at once (the tracker switch through the model's action). GUI thread.

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/adapter/ModelLook.h"
#include "ui/narrow/NarrowSettings.h"

namespace wren::ui {

class NarrowSettingsLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// [{kind ("title", "heading", "row", "divider", "theme", "version"), text, icon, value, tone
  /// ("plain", "faint", "mint", "amber"), valueVerbatim, page, ident, first}].
  Q_PROPERTY(QVariantList items READ items NOTIFY changed)
  Q_PROPERTY(int theme READ theme NOTIFY changed)
  /// The open page (NarrowSettings::Page), -1 for none.
  Q_PROPERTY(int open READ open WRITE setOpen NOTIFY changed)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
  /// [[{title, subtitle, on, enabled}]]: the open page's cards of switch rows.
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  Q_PROPERTY(bool placeRow READ placeRow NOTIFY changed)
  /// The auto-connect place row: "Last used", "Fastest", then the online servers (names as they are
  /// after the first two, which are English), and the index of the current choice (-1 for none).
  Q_PROPERTY(QStringList placeOptions READ placeOptions NOTIFY changed)
  Q_PROPERTY(int place READ place NOTIFY changed)

  // The protection page.
  /// [{key, icon, title, subtitle, on, enabled}] of the protection and the outside panels.
  Q_PROPERTY(QVariantList protection READ protection NOTIFY changed)
  Q_PROPERTY(QVariantList outside READ outside NOTIFY changed)
  Q_PROPERTY(bool autoConnectOn READ autoConnectOn NOTIFY changed)
  /// Index into "Safe", "Balanced", "Fast"; -1 for a size none of them names.
  Q_PROPERTY(int packetIndex READ packetIndex NOTIFY changed)
  Q_PROPERTY(QString packetDescription READ packetDescription NOTIFY changed)
  /// The tunnel is on or busy: the picker is disabled and says so.
  Q_PROPERTY(bool packetLocked READ packetLocked NOTIFY changed)
  Q_PROPERTY(QString version READ version NOTIFY changed)
  /// The quiet look (the process's switch unless the view sets it): the protection page's rows stand
  /// on cards of their own, apart by gaps instead of separators.
  Q_PROPERTY(bool quiet READ quiet WRITE setQuiet NOTIFY quietChanged)

 public:
  explicit NarrowSettingsLook(QObject* parent = nullptr);

  QVariantList items() const { return items_; }
  int theme() const { return theme_; }
  int open() const { return open_; }
  void setOpen(int page);
  QString pageTitle() const { return pageTitle_; }
  QVariantList cards() const { return cards_; }
  bool placeRow() const { return placeRow_; }
  QStringList placeOptions() const { return placeOptions_; }
  int place() const { return place_; }
  Q_INVOKABLE void choosePlace(int index);
  QVariantList protection() const { return protection_; }
  QVariantList outside() const { return outside_; }
  bool autoConnectOn() const { return autoConnectOn_; }
  int packetIndex() const { return packetIndex_; }
  QString packetDescription() const { return packetDescription_; }
  bool packetLocked() const { return packetLocked_; }
  QString version() const { return version_; }
  bool quiet() const { return quiet_; }
  void setQuiet(bool quiet);
  /// Turns the setting a row names (see NarrowSettings::Toggle); a disabled row changes nothing.
  Q_INVOKABLE void turn(const QString& key, bool on);
  Q_INVOKABLE void choosePacket(int index);

  Q_INVOKABLE void chooseTheme(int index);
  /// Turns the switch at `row` of `card` on the open page.
  Q_INVOKABLE void setSwitch(int card, int row, bool on);
  Q_INVOKABLE void close() { setOpen(-1); }

 Q_SIGNALS:
  void changed();
  void quietChanged();

 private:
  void recompute() override;

  QVariantList items_;
  int theme_ = 0;
  int open_ = -1;
  QString pageTitle_;
  QVariantList cards_;
  bool placeRow_ = false;
  QStringList placeOptions_;
  std::vector<std::string> placeValues_;
  int place_ = -1;
  QVariantList protection_;
  QVariantList outside_;
  bool autoConnectOn_ = false;
  int packetIndex_ = 1;
  QString packetDescription_;
  bool packetLocked_ = false;
  QString version_;
  bool quiet_;
};

}  // namespace wren::ui
