#include "ui/narrow/NarrowSkipLook.h"

#include "app/model/AppModel.h"
#include "core/split/SkipList.h"
#include "core/text/TextLookup.h"
#include "ui/narrow/NarrowSettings.h"

namespace wren::ui {

NarrowSkipLook::NarrowSkipLook(QObject* parent) : QObject(parent) { recompute(); }

void NarrowSkipLook::setAdapter(ModelAdapter* adapter) {
  if (adapter == adapter_) return;
  QObject::disconnect(connection_);
  adapter_ = adapter;
  if (adapter_) connection_ = connect(adapter_, &ModelAdapter::changed, this, &NarrowSkipLook::recompute);
  Q_EMIT adapterChanged();
  recompute();
}

void NarrowSkipLook::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  error_.clear();
  Q_EMIT changed();
}

bool NarrowSkipLook::addDimmed() const { return NarrowSettings::addDimmed(text_.toStdString()); }

void NarrowSkipLook::recompute() {
  entries_.clear();
  if (adapter_) {
    AppModel& m = adapter_->model();
    for (const std::string& e : m.skipList())
      entries_.append(QVariantMap{{QStringLiteral("entry"), QString::fromStdString(e)},
                                  {QStringLiteral("address"), SkipList::isAddress(e)}});
    countText_ = QString::fromStdString(
        NarrowSettings::countText(m.skipList().size(), [](std::string_view s) { return L(s); }));
    killSwitch_ = m.killSwitch();
    busy_ = m.busy();
    note_ = QString::fromStdString(NarrowSettings::note(m.tunnel().state().isOn()));
  }
  Q_EMIT changed();
}

bool NarrowSkipLook::add() {
  auto input = NarrowSettings::addInput(text_.toStdString());
  if (!input || !adapter_) return true;
  if (auto refusal = adapter_->model().addSkip(*input)) {
    error_ = QString::fromStdString(*refusal);
    Q_EMIT changed();
    return false;
  }
  text_.clear();
  error_.clear();
  recompute();
  return true;
}

void NarrowSkipLook::remove(const QString& entry) {
  if (adapter_) adapter_->model().removeSkip(entry.toStdString());
}

void NarrowSkipLook::turnOffKillSwitch() {
  if (adapter_ && !adapter_->model().busy())
    adapter_->run([](AppModel& m) { return m.turnOffKillSwitchForSkip(); });
}

}  // namespace wren::ui
