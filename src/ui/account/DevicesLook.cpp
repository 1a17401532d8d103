/*
 * Derives the devices page from the model's slots and two pending confirmations, armed_ for one
 * device and armedAll_ for all the others. The first tap only sets its flag and recomputes; the
 * second clears the flag, recomputes and starts a coroutine through the adapter. The coroutine's
 * answer comes back through setError(), which recomputes again. Rows are stored in rows_ and
 * rebuilt by recompute(), while the counts, bar and texts are worked out at each read.
 */
#include "ui/account/DevicesLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "core/platform/Platform.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "ui/account/AccountText.h"
#include "ui/account/DeviceRows.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

// `look` is tested only after the wait, since the page can be destroyed meanwhile; the removal
// itself does not depend on the page, only the report does.
boost::asio::awaitable<void> removeAndReport(AppModel& model, DeviceSlot slot, QPointer<DevicesLook> look,
                                             std::function<void(DevicesLook&, std::optional<std::string>)> report) {
  auto text = co_await model.replaceDevice(std::move(slot));
  if (look) report(*look, std::move(text));
}

boost::asio::awaitable<void> signOutOthersAndReport(
    AppModel& model, QPointer<DevicesLook> look, std::function<void(DevicesLook&, std::optional<std::string>)> report) {
  auto text = co_await model.signOutOtherDevices();
  if (look) report(*look, std::move(text));
}

// None for text that is empty, not a decimal number or beyond 64 bits, so that a failed parse is
// not taken for id 0.
std::optional<std::int64_t> idFrom(const QString& text) {
  bool ok = false;
  const qlonglong id = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(id);
}

}  // namespace

DevicesLook::DevicesLook(QObject* parent) : ModelLook(parent) {}

void DevicesLook::recompute() { DeviceRows::recompute(*this, rows_, computeRows()); }

bool DevicesLook::loaded() const { return adapter() && adapter()->model().deviceSlots().has_value(); }

QString DevicesLook::countText() const {
  if (!loaded()) return QStringLiteral("Loading…");
  const auto& s = *adapter()->model().deviceSlots();
  return q(wren::fill(L("{0} of {1} in use"), {std::to_string(s.used), std::to_string(s.limit)}));
}

bool DevicesLook::showBar() const {
  // Tests whether a fill exists, not its value: 0 of 5 gives 0.0 and still shows the bar, while a
  // limit of 0 gives none and hides it.
  return loaded() && AccountText::fill(adapter()->model().deviceSlots()->used, adapter()->model().deviceSlots()->limit);
}

qreal DevicesLook::fill() const {
  if (!loaded()) return 0;
  const auto& s = *adapter()->model().deviceSlots();
  return AccountText::fill(s.used, s.limit).value_or(0);
}

bool DevicesLook::full() const { return showBar() && fill() >= 1.0; }

QString DevicesLook::barTint() const { return full() ? QStringLiteral("amber") : QStringLiteral("mint"); }

bool DevicesLook::busy() const { return adapter() && adapter()->model().busy(); }

QString DevicesLook::thisDevice() { return q(wren::fill(L("This {0}"), {L(Platform::deviceWord)})); }

QVariantList DevicesLook::computeRows() const {
  QVariantList out;
  if (!loaded()) return out;
  const bool isBusy = busy();
  for (const auto& d : adapter()->model().deviceSlots()->devices) {
    const bool armed = armed_ == d.id;
    QVariantMap row = DeviceRows::row(d);
    row[QStringLiteral("icon")] = q(AccountText::platformIcon(d.platform));
    row[QStringLiteral("current")] = d.current;
    row[QStringLiteral("armed")] = armed && !d.current;
    // The order decides: this computer keeps its name even while busy, and "Working…" hides an
    // armed row's prompt.
    row[QStringLiteral("actionText")] = d.current ? thisDevice()
                                        : isBusy  ? QStringLiteral("Working…")
                                        : armed   ? QStringLiteral("Tap again to remove")
                                                  : QStringLiteral("Remove");
    out.push_back(row);
  }
  return out;
}

int DevicesLook::otherCount() const {
  if (!loaded()) return 0;
  int n = 0;
  for (const auto& d : adapter()->model().deviceSlots()->devices) n += d.current ? 0 : 1;
  return n;
}

QString DevicesLook::othersLine() const {
  const int n = otherCount();
  // othersLine() needs a count of at least 1, so without other devices the text is empty.
  return n > 0 ? q(AccountText::othersLine(n, Platform::deviceWord)) : QString();
}

QString DevicesLook::signOutText() const {
  if (busy()) return QStringLiteral("Working…");
  return armedAll_ ? QStringLiteral("Tap again to confirm") : QStringLiteral("Sign out");
}

QString DevicesLook::signOutName() const {
  return armedAll_ ? QStringLiteral("Tap again to sign out other devices") : QStringLiteral("Sign out other devices");
}

void DevicesLook::load() {
  if (!adapter()) return;
  adapter()->run([](AppModel& m) { return m.loadDevices(); });
}

bool DevicesLook::key(int key) {
  // Other keys are reported as not taken, which leaves them to the caller.
  if (key != Qt::Key_F5) return false;
  load();
  return true;
}

void DevicesLook::tapRemove(const QString& idText) {
  if (!adapter() || busy() || !loaded()) return;
  const auto id = idFrom(idText);
  if (!id) return;
  // Copied out of the model's list, which may change before the removal ends. This computer's own
  // id finds no slot, so the tap ends below.
  std::optional<DeviceSlot> slot;
  for (const auto& d : adapter()->model().deviceSlots()->devices) {
    if (d.id == *id && !d.current) slot = d;
  }
  if (!slot) return;
  if (armed_ != *id) {
    armed_ = *id;
    recompute();
    return;
  }
  // Disarmed before the removal starts, so trying again after a failure takes two taps once more.
  armed_.reset();
  recompute();
  QPointer<DevicesLook> self(this);
  adapter()->run([slot = *slot, self](AppModel& m) {
    return removeAndReport(m, slot, self, [](DevicesLook& look, std::optional<std::string> text) {
      look.setError(std::move(text));
    });
  });
}

void DevicesLook::tapSignOutOthers() {
  // The count is also 0 before the list arrives, so this covers that case too.
  if (!adapter() || busy() || otherCount() == 0) return;
  if (!armedAll_) {
    armedAll_ = true;
    // Drops a pending Remove: the next tap on that row arms it again instead of removing the
    // device.
    armed_.reset();
    recompute();
    return;
  }
  armedAll_ = false;
  recompute();
  QPointer<DevicesLook> self(this);
  adapter()->run([self](AppModel& m) {
    return signOutOthersAndReport(m, self, [](DevicesLook& look, std::optional<std::string> text) {
      look.setError(std::move(text));
    });
  });
}

void DevicesLook::tapElsewhere() {
  if (!armed_ && !armedAll_) return;
  armed_.reset();
  armedAll_ = false;
  recompute();
}

void DevicesLook::setError(std::optional<std::string> text) {
  // An answer without text clears the earlier failure.
  error_ = text ? q(*text) : QString();
  recompute();
}

}  // namespace wren::ui
