/*
 * Keeps the entry text and the last refusal locally and copies the model's skip list, count and
 * switches into fields that QML reads. recompute() refreshes those copies and announces them
 * together. Adding, removing and the kill-switch action go through the adapter, so without one no
 * change reaches the model.
 */
#include "ui/narrow/NarrowSkipLook.h"

#include "app/model/AppModel.h"
#include "core/split/SkipList.h"
#include "core/text/TextLookup.h"
#include "ui/narrow/NarrowSettings.h"

namespace wren::ui {

// Fills the fields once here, because a virtual call made from the base constructor would not
// reach this override.
NarrowSkipLook::NarrowSkipLook(QObject* parent) : ModelLook(parent) { recompute(); }

void NarrowSkipLook::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  error_.clear();
  Q_EMIT changed();
}

bool NarrowSkipLook::addDimmed() const { return NarrowSettings::addDimmed(text_.toStdString()); }

void NarrowSkipLook::recompute() {
  // Cleared before the adapter check, so rows are rebuilt rather than appended and the list is
  // empty without an adapter.
  entries_.clear();
  if (adapter()) {
    AppModel& m = adapter()->model();
    for (const std::string& e : m.skipList())
      entries_.append(QVariantMap{{QStringLiteral("entry"), QString::fromStdString(e)},
                                  {QStringLiteral("address"), SkipList::isAddress(e)}});
    countText_ = QString::fromStdString(
        NarrowSettings::countText(
            m.skipList().size(),
            NarrowSettings::Lookup([](std::string_view s) { return L(s); },
                                   [](std::string_view one, std::string_view other, double n) { return L(one, other, n); })));
    killSwitch_ = m.killSwitch();
    busy_ = m.busy();
    note_ = QString::fromStdString(NarrowSettings::note(m.tunnel().state().isOn()));
  }
  Q_EMIT changed();
}

bool NarrowSkipLook::add() {
  auto input = NarrowSettings::addInput(text_.toStdString());
  if (!input || !adapter()) return true;
  if (auto refusal = adapter()->model().addSkip(*input)) {
    // The text stays in place for correction; the next edit through setText() clears this message.
    error_ = QString::fromStdString(*refusal);
    Q_EMIT changed();
    return false;
  }
  // Cleared directly instead of through setText(), so the single changed() from recompute() covers
  // text, error and entries.
  text_.clear();
  error_.clear();
  recompute();
  return true;
}

void NarrowSkipLook::remove(const QString& entry) {
  if (adapter()) adapter()->model().removeSkip(entry.toStdString());
}

void NarrowSkipLook::turnOffKillSwitch() {
  if (adapter() && !adapter()->model().busy())
    adapter()->run([](AppModel& m) { return m.turnOffKillSwitchForSkip(); });
}

}  // namespace wren::ui
