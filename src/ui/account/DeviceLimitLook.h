#pragma once
// The device-limit page's rules: the account's limit and use (the device list's when it has arrived,
// else the account's limit for both), the other devices to choose from (this computer never among
// them), and replacing one. Replacing takes two taps on the same row, as removing does on the devices
// page: the first arms the row, the second replaces that device; a tap elsewhere disarms it. The
// last failure text stays until a later replacement answers. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class DeviceLimitLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(int limit READ limit NOTIFY changed)
  Q_PROPERTY(int used READ used NOTIFY changed)
  /// "2 / 5 DEVICES".
  Q_PROPERTY(QString badge READ badge NOTIFY changed)
  /// English, with the limit in it, for the lookup.
  Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
  /// One map per other device: id (decimal text), title, titleVerbatim, detail, armed, actionText.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  explicit DeviceLimitLook(QObject* parent = nullptr);

  bool loaded() const;
  int limit() const;
  int used() const;
  QString badge() const;
  QString explanation() const;
  /// Changes only when a row does: the page keeps its cards (and a press on one) across other changes.
  QVariantList rows() const { return rows_; }
  QString error() const { return error_; }
  bool busy() const;
  std::optional<std::int64_t> armed() const { return armed_; }

  Q_INVOKABLE void load();
  /// A tap on a row: arms it, or replaces that device when it was armed. Ignored while busy.
  Q_INVOKABLE void tapReplace(const QString& id);
  Q_INVOKABLE void tapElsewhere();
  /// Signs out, then clears the notice. Works while a replacement runs.
  Q_INVOKABLE void signOut();

 Q_SIGNALS:
  void changed();
  void rowsChanged();

 private:
  QVariantList computeRows() const;
  void recompute() override;

  QVariantList rows_;
  std::optional<std::int64_t> armed_;
  QString error_;
};

}  // namespace wren::ui
