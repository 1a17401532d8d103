/*
 * Builds the map of fields that both device pages start from; each page then adds its own, such as
 * armed and actionText.
 */
#include "ui/account/DeviceRows.h"

#include <QString>

#include "ui/account/AccountText.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

QVariantMap DeviceRows::row(const DeviceSlot& device) {
  const std::string platform = AccountText::platformName(device.platform);
  QVariantMap row;
  row[QStringLiteral("id")] = QString::number(device.id);
  row[QStringLiteral("title")] = q(device.label.empty() ? platform : device.label);
  // False when the title fell back to the platform's name.
  row[QStringLiteral("titleVerbatim")] = !device.label.empty();
  row[QStringLiteral("platform")] = q(platform);
  row[QStringLiteral("date")] = q(AccountText::addedDate(device.createdAt));
  return row;
}

}  // namespace wren::ui
