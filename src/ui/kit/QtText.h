#pragma once
// The view-models' one conversion of the model's UTF-8 text into Qt's.
#include <QString>
#include <string>

namespace wren::ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace wren::ui
