#pragma once
// The devices page's rules: the account's device list as the model holds it, the count line and the
// fill bar, and the two-tap confirmations. A first tap on Remove arms that device (one device at a
// time); a second removes it. A first tap on the sign-out card arms it and disarms any device; a
// second signs out every other device. A tap anywhere else disarms both. The last failure text stays
// until a later remove or sign-out answers. Loading is the page's: `load()` each time it is shown.
//
// Identities travel to QML as decimal text: the service's device ids need all 64 bits. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class DevicesLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The device list has arrived.
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  /// "{used} of {limit} in use", or "Loading…"; English, for the lookup.
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(bool showBar READ showBar NOTIFY changed)
  Q_PROPERTY(qreal fill READ fill NOTIFY changed)
  /// Every slot is taken: the bar turns amber.
  Q_PROPERTY(bool full READ full NOTIFY changed)
  /// The theme colour the bar is drawn in: "amber" once every slot is taken, else "mint".
  Q_PROPERTY(QString barTint READ barTint NOTIFY changed)
  /// One map per device, in the service's order: id (decimal text), title, titleVerbatim (the
  /// service's label, shown as it is), platform, date, icon, current, armed, actionText.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  /// The last failure text, shown as it came; empty when none.
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(int otherCount READ otherCount NOTIFY changed)
  Q_PROPERTY(QString othersLine READ othersLine NOTIFY changed)
  Q_PROPERTY(bool armedAll READ armedAll NOTIFY changed)
  Q_PROPERTY(QString signOutText READ signOutText NOTIFY changed)
  Q_PROPERTY(QString signOutName READ signOutName NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  /// "This computer".
  Q_PROPERTY(QString thisDevice READ thisDevice CONSTANT)

 public:
  explicit DevicesLook(QObject* parent = nullptr);

  bool loaded() const;
  QString countText() const;
  bool showBar() const;
  qreal fill() const;
  bool full() const;
  QString barTint() const;
  /// Changes only when a row does: the page keeps its cards (and a press on one) across other changes.
  QVariantList rows() const { return rows_; }
  QString error() const { return error_; }
  int otherCount() const;
  QString othersLine() const;
  bool armedAll() const { return armedAll_; }
  QString signOutText() const;
  QString signOutName() const;
  bool busy() const;
  static QString thisDevice();

  /// The armed device, none when no Remove is armed.
  std::optional<std::int64_t> armed() const { return armed_; }

  /// Asks the model for the list afresh. The page calls it each time it is shown, and its refresh
  /// button does.
  Q_INVOKABLE void load();
  /// A key pressed on the page: F5 refreshes the list (true: the key was taken).
  Q_INVOKABLE bool key(int key);
  /// A tap on a device's Remove: arms it, or removes it when it was armed. Ignored while busy, for
  /// this computer and for an id that is not listed.
  Q_INVOKABLE void tapRemove(const QString& id);
  /// A tap on the sign-out card: arms it, or signs out the other devices when it was armed.
  Q_INVOKABLE void tapSignOutOthers();
  /// A tap anywhere else on the page.
  Q_INVOKABLE void tapElsewhere();

 Q_SIGNALS:
  void changed();
  void rowsChanged();

 private:
  void setError(std::optional<std::string> text);

  QVariantList computeRows() const;
  void recompute() override;

  QVariantList rows_;
  std::optional<std::int64_t> armed_;
  bool armedAll_ = false;
  QString error_;
};

}  // namespace wren::ui
