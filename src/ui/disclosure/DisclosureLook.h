#pragma once
// The privacy disclosure shown once before the first connect: whether the model wants it up, the
// items it lists, and its one action. Continue accepts the disclosure; the model remembers that,
// takes the page down and runs the connect that raised it, at most once.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class DisclosureLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// The model's `showDisclosure`.
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  /// (title, detail) maps in their order; English, looked up by the page.
  Q_PROPERTY(QVariantList items READ items CONSTANT)

 public:
  explicit DisclosureLook(QObject* parent = nullptr);

  bool shown() const { return shown_; }
  static QVariantList items();

  /// Continue. GUI thread.
  Q_INVOKABLE void accept();

 Q_SIGNALS:
  void shownChanged();

 private:
  void recompute() override;

  bool shown_ = false;
};

}  // namespace wren::ui
