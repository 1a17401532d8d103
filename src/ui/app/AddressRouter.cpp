#include "ui/app/AddressRouter.h"

#include <QLoggingCategory>

#include "ui/app/SingleInstance.h"

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcAddress, "wren.address")

}  // namespace

AddressRouter::Route AddressRouter::route(const QString& address) const {
  if (SingleInstance::isOurAddress(address)) {
    if (hooks_.openMain) hooks_.openMain();
    return Route::mainWindow;
  }
  const QByteArray text = address.toUtf8();
  if (hooks_.thirdParty &&
      hooks_.thirdParty(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) {
    return Route::thirdParty;
  }
  // The address itself may carry a one-time code: it stays out of the log.
  qCInfo(lcAddress, "an address that is not ours and that no sign-in waits for was given; ignored");
  return Route::ignored;
}

}  // namespace wren::ui
