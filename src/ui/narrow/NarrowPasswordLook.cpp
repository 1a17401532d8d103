/*
 * Puts a `PasswordCheck` behind QML properties: text goes in through `setPassword`, `check` hands
 * the work to the adapter, and the result is read back as an outcome number and a localised
 * message. The running action shares the check's state, which can therefore outlive this object,
 * and the state's change callback is what refreshes the properties.
 */
#include "ui/narrow/NarrowPasswordLook.h"

#include <QLocale>

#include "app/model/AppModel.h"
#include "core/text/TextLookup.h"

namespace wren::ui {

NarrowPasswordLook::NarrowPasswordLook(QObject* parent)
    : ModelLook(parent), check_(std::make_shared<PasswordCheck>(PasswordCheck::sessionFetch())) {
  check_->setOnChange([this] { Q_EMIT changed(); });
}

NarrowPasswordLook::~NarrowPasswordLook() {
  // A check still running keeps the state alive but tells nobody.
  check_->setOnChange({});
}

// The old state is detached before it is replaced: an action still running holds on to it and
// would otherwise report changes for a check no longer shown.
void NarrowPasswordLook::setFetch(PasswordCheck::Fetch fetch, std::string baseUrl) {
  check_->setOnChange({});
  check_ = std::make_shared<PasswordCheck>(std::move(fetch), std::move(baseUrl));
  check_->setOnChange([this] { Q_EMIT changed(); });
  Q_EMIT changed();
}

void NarrowPasswordLook::setPassword(const QString& password) { check_->setPassword(password.toStdString()); }

int NarrowPasswordLook::outcome() const {
  const auto& r = check_->result();
  return r ? static_cast<int>(r->outcome) : -1;
}

const char* NarrowPasswordLook::messageKey(PasswordCheck::Outcome outcome) {
  switch (outcome) {
    case PasswordCheck::Outcome::found: return "Found in {0} leaks. Stop using it and change it everywhere.";
    case PasswordCheck::Outcome::clean: return "Not found in known leaks.";
    case PasswordCheck::Outcome::failed: break;
  }
  return "Could not check. Try again in a minute.";
}

QString NarrowPasswordLook::messageFor(const PasswordCheck::Result& result, const QLocale& locale) {
  if (result.outcome != PasswordCheck::Outcome::found) return QString::fromStdString(L(messageKey(result.outcome)));
  // The raw count picks singular or plural, then `{0}` gives way to the grouped digits: 1234 reads
  // "1,234" in a US English locale.
  return QString::fromStdString(L("Found in {0} leak. Stop using it and change it everywhere.", messageKey(result.outcome),
                                  static_cast<double>(result.count)))
      .replace(QStringLiteral("{0}"), locale.toString(static_cast<qlonglong>(result.count)));
}

QString NarrowPasswordLook::message() const {
  const auto& r = check_->result();
  return r ? messageFor(*r, QLocale()) : QString();
}

void NarrowPasswordLook::check() {
  // Tested before `begin`, so that no check is started with nothing to run it.
  if (!adapter()) return;
  auto taken = check_->begin();
  if (!taken) return;
  adapter()->run([check = check_, taken = *taken](AppModel&) { return check->run(taken); });
}

}  // namespace wren::ui
