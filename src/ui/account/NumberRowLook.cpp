/*
 * Holds the shown number and runs the copy: the number characters go to the clipboard when the
 * adapter offers one, and a timer later ends the copied state.
 */
#include "ui/account/NumberRowLook.h"

#include <QTimer>

#include <algorithm>

#include "app/model/AppModel.h"
#include "core/env/Environment.h"
#include "core/platform/Platform.h"
#include "ui/account/AccountText.h"

namespace wren::ui {

NumberRowLook::NumberRowLook(QObject* parent) : ModelLook(parent) {}

void NumberRowLook::setNumber(const QString& number) {
  if (number_ == number) return;
  number_ = number;
  Q_EMIT numberChanged();
}

QString NumberRowLook::isolated() const { return QChar(0x2066) + number_ + QChar(0x2069); }

void NumberRowLook::setCopiedFor(int ms) {
  // Raised to 0 before the comparison, so a negative value equals a stored 0 and signals nothing.
  ms = std::max(0, ms);
  if (copiedFor_ == ms) return;
  copiedFor_ = ms;
  Q_EMIT copiedForChanged();
}

QString NumberRowLook::copyText(const QString& shown) {
  return QString::fromStdString(AccountText::numberCharacters(shown.toStdString()));
}

void NumberRowLook::copy() {
  const QString text = copyText(number_);
  if (adapter() && adapter()->model().environment().actions) {
    Platform::copy(adapter()->model().environment(), text.toStdString());
  }
  Q_EMIT copiedText(text);
  // With 1500 ms and taps at 0 and 1000, the first wait ends at 1500 and sets clearedGeneration_
  // to 2; the second, ending at 2500, finds 2 <= 2 and does nothing.
  const int generation = ++tapGeneration_;
  QTimer::singleShot(copiedFor_, this, [this, generation] {
    // The first wait to end clears the state for every tap made before it ended.
    if (generation <= clearedGeneration_) return;
    clearedGeneration_ = tapGeneration_;
    copied_ = false;
    Q_EMIT copiedChanged();
  });
  if (!copied_) {
    copied_ = true;
    Q_EMIT copiedChanged();
  }
}

}  // namespace wren::ui
