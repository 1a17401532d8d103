#pragma once
// The privacy disclosure shown once before the first connect: whether the model wants it up, the
// items it lists, and its one action. Continue accepts the disclosure; the model remembers that,
// takes the page down and runs the connect that raised it, at most once.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/adapter/ModelAdapter.h"

namespace wren::ui {

class DisclosureLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(wren::ui::ModelAdapter* adapter READ adapter WRITE setAdapter NOTIFY adapterChanged)
  /// The model's `showDisclosure`.
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  /// (title, detail) maps in their order; English, looked up by the page.
  Q_PROPERTY(QVariantList items READ items CONSTANT)

 public:
  explicit DisclosureLook(QObject* parent = nullptr);

  ModelAdapter* adapter() const { return adapter_; }
  void setAdapter(ModelAdapter* adapter);
  bool shown() const { return shown_; }
  static QVariantList items();

  /// Continue. GUI thread.
  Q_INVOKABLE void accept();

 Q_SIGNALS:
  void adapterChanged();
  void shownChanged();

 private:
  void recompute();

  QPointer<ModelAdapter> adapter_;
  QMetaObject::Connection connection_;
  bool shown_ = false;
};

}  // namespace wren::ui
