#pragma once
// The two small account-number rows of the account tab (the labelled row with "Copy" and the list row
// with a copy icon): the number as shown, wrapped so it reads left to right inside right-to-left
// text, and the copy, which takes only the number's digits (no group spaces, dashes or isolates) and
// shows the copied state for `copiedFor` milliseconds after each tap. Every tap runs its own wait and
// the first to end clears the state, so a later tap never prolongs an earlier one. GUI thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class NumberRowLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  // `adapter` (ModelLook's) is reached for the desktop's clipboard; without one a copy only shows its
  // feedback.
  /// The number in its shown form (normally grouped by the account rules); never looked up.
  Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
  /// `number` between a left-to-right isolate and its pop.
  Q_PROPERTY(QString isolated READ isolated NOTIFY numberChanged)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
  Q_PROPERTY(int copiedFor READ copiedFor WRITE setCopiedFor NOTIFY copiedForChanged)

 public:
  explicit NumberRowLook(QObject* parent = nullptr);

  QString number() const { return number_; }
  void setNumber(const QString& number);
  QString isolated() const;
  bool copied() const { return copied_; }
  int copiedFor() const { return copiedFor_; }
  void setCopiedFor(int ms);

  /// The text a copy of `shown` puts on the clipboard: its number characters alone.
  static QString copyText(const QString& shown);

  /// Copies the digits of `number` (the empty text included) and shows the copied state.
  Q_INVOKABLE void copy();

 Q_SIGNALS:
  void numberChanged();
  void copiedChanged();
  void copiedForChanged();
  /// What the copy took, whether or not a clipboard was there.
  void copiedText(const QString& text);

 private:
  /// Reads nothing of the model: the adapter only runs its actions.
  void recompute() override {}
  QString number_;
  bool copied_ = false;
  int copiedFor_ = 1500;
  int tapGeneration_ = 0;
  int clearedGeneration_ = 0;
};

}  // namespace wren::ui
