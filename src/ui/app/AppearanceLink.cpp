#include "ui/app/AppearanceLink.h"

#include "app/model/AppModel.h"
#include "ui/theme/AppearanceSetting.h"

namespace wren::ui {

QMetaObject::Connection linkAppearance(AppearanceSetting& setting, AppModel& model) {
  return QObject::connect(&setting, &AppearanceSetting::choiceChanged, &setting, [&setting, &model] {
    auto chosen = AppModel::appearanceFromRawValue(setting.choice().toStdString());
    // The model's own change arrives here too (it applies through the setting): nothing to carry.
    if (chosen && *chosen != model.appearance()) model.setAppearance(*chosen);
  });
}

}  // namespace wren::ui
