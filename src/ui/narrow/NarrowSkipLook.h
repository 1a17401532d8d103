#pragma once
// The narrow split-tunnel editor for QML: the entry text and the model's refusal, the entries with
// their kind, the count, the kill-switch card and the notes. Every change goes through the model's
// actions; the list itself is the model's. GUI thread.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class NarrowSkipLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The entry field's text; any change clears the error.
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  /// The model's refusal of the last add (English), empty for none.
  Q_PROPERTY(QString error READ error NOTIFY changed)
  /// [{entry, address}], in the model's order.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  /// "1 skips the VPN" / "n skip the VPN", looked up.
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  /// English.
  Q_PROPERTY(QString note READ note NOTIFY changed)
  Q_PROPERTY(bool addDimmed READ addDimmed NOTIFY changed)

 public:
  explicit NarrowSkipLook(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QString error() const { return error_; }
  QVariantList entries() const { return entries_; }
  QString countText() const { return countText_; }
  bool killSwitch() const { return killSwitch_; }
  bool busy() const { return busy_; }
  QString note() const { return note_; }
  bool addDimmed() const;

  /// Adds the trimmed text; returns whether the field should take focus (an empty text or an accepted
  /// entry), false when the model refused it.
  Q_INVOKABLE bool add();
  Q_INVOKABLE void remove(const QString& entry);
  Q_INVOKABLE void turnOffKillSwitch();

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override;

  QString text_;
  QString error_;
  QVariantList entries_;
  QString countText_;
  bool killSwitch_ = false;
  bool busy_ = false;
  QString note_;
};

}  // namespace wren::ui
