/*
 * Turns the model's device slots into the rows and counts shown, and taps into coroutines run
 * through the adapter. The counts are read from the model at each call, while rows_ is a stored
 * copy that recompute() rebuilds from the model and armed_. Every change of armed_ or error_ here
 * is therefore followed by recompute(), whose signals carry it to QML. Without an adapter no list
 * counts as loaded, and loading, replacing and signing out do nothing.
 */
#include "ui/account/DeviceLimitLook.h"

#include <QVariantMap>

#include <functional>

#include "app/model/AppModel.h"
#include "core/platform/Platform.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "ui/account/DeviceRows.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

// `slot` and `report` come by value so that they live in the coroutine across the wait; `model` is
// a reference and must outlive it.
boost::asio::awaitable<void> replaceAndReport(AppModel& model, DeviceSlot slot,
                                              std::function<void(std::optional<std::string>)> report) {
  auto text = co_await model.replaceDevice(std::move(slot), true);
  report(std::move(text));
}

boost::asio::awaitable<void> signOutAndClear(AppModel& model) {
  co_await model.signOut();
  // Comes after the wait, so the notice stays up until the sign-out has finished.
  model.setNotice(std::nullopt);
}

}  // namespace

DeviceLimitLook::DeviceLimitLook(QObject* parent) : ModelLook(parent) {}

void DeviceLimitLook::recompute() { DeviceRows::recompute(*this, rows_, computeRows()); }

bool DeviceLimitLook::loaded() const { return adapter() && adapter()->model().deviceSlots().has_value(); }

int DeviceLimitLook::limit() const {
  if (!adapter()) return 0;
  const auto& m = adapter()->model();
  if (m.deviceSlots()) return static_cast<int>(m.deviceSlots()->limit);
  // Between a sign-out and the notice's end neither is known: nothing to count.
  return m.account() ? static_cast<int>(m.account()->deviceLimit) : 0;
}

int DeviceLimitLook::used() const {
  // Before the list arrives the use equals the limit: an account limit of 5 reads as 5 of 5.
  if (loaded()) return static_cast<int>(adapter()->model().deviceSlots()->used);
  return limit();
}

QString DeviceLimitLook::badge() const {
  // The word's form follows the limit, not the use.
  return q(wren::fill(L("{0} / {1} DEVICE", "{0} / {1} DEVICES", limit()), {std::to_string(used()), std::to_string(limit())}));
}

QString DeviceLimitLook::explanation() const {
  return q(wren::fill(
      L("Your plan supports {0} device. This {1} is signed in, but it needs a slot before it can connect.",
        "Your plan supports {0} devices. This {1} is signed in, but it needs a slot before it can connect.", limit()),
      {std::to_string(limit()), L(Platform::deviceWord)}));
}

bool DeviceLimitLook::busy() const { return adapter() && adapter()->model().busy(); }

QVariantList DeviceLimitLook::computeRows() const {
  QVariantList out;
  if (!loaded()) return out;
  const bool isBusy = busy();
  for (const auto& d : adapter()->model().deviceSlots()->devices) {
    if (d.current) continue;
    // An empty armed_ equals no id, so no row is armed then.
    const bool armed = armed_ == d.id;
    QVariantMap row = DeviceRows::row(d);
    row[QStringLiteral("armed")] = armed;
    row[QStringLiteral("actionText")] = isBusy  ? QStringLiteral("Working…")
                                        : armed ? QStringLiteral("Tap again to replace")
                                                : QStringLiteral("Replace");
    out.push_back(row);
  }
  return out;
}

void DeviceLimitLook::load() {
  if (!adapter()) return;
  adapter()->run([](AppModel& m) { return m.loadDevices(); });
}

void DeviceLimitLook::tapReplace(const QString& idText) {
  if (!adapter() || busy() || !loaded()) return;
  bool ok = false;
  // Text that is no 64-bit decimal number ends the tap with nothing changed.
  const std::int64_t id = idText.toLongLong(&ok);
  if (!ok) return;
  // A copy, because the model's list may change while the replacement runs.
  std::optional<DeviceSlot> slot;
  for (const auto& d : adapter()->model().deviceSlots()->devices) {
    if (d.id == id && !d.current) slot = d;
  }
  if (!slot) return;
  // With 7 armed, a tap on 9 arms 9 in its place; only another tap on 9 goes on to replace it.
  if (armed_ != id) {
    armed_ = id;
    recompute();
    return;
  }
  armed_.reset();
  recompute();
  // The page may be gone when the answer comes; the pointer is then null and the answer is
  // dropped.
  QPointer<DeviceLimitLook> self(this);
  adapter()->run([slot = *slot, self](AppModel& m) {
    return replaceAndReport(m, slot, [self](std::optional<std::string> text) {
      if (!self) return;
      self->error_ = text ? q(*text) : QString();
      self->recompute();
    });
  });
}

void DeviceLimitLook::tapElsewhere() {
  if (!armed_) return;
  armed_.reset();
  recompute();
}

void DeviceLimitLook::signOut() {
  if (!adapter()) return;
  adapter()->run([](AppModel& m) { return signOutAndClear(m); });
}

}  // namespace wren::ui
