#pragma once
// One appearance for the whole app: the theme controls (the toolbar's theme menu, the settings) set the
// root's `AppearanceSetting`, the model's pages read and set the model's `appearance`. A change on
// either side reaches the other, once: the model applies its own changes through its system hook; this
// link carries the controls' changes into the model. GUI thread (the model's executor).

#include <QMetaObject>

namespace wren {
class AppModel;
}

namespace wren::ui {

class AppearanceSetting;

/// Keeps `model`'s appearance equal to `setting`'s choice from now on. The connection ends with either
/// object; `model` must outlive `setting`'s signals or the returned connection must be dropped first.
QMetaObject::Connection linkAppearance(AppearanceSetting& setting, AppModel& model);

}  // namespace wren::ui
