#pragma once
// The view-models' one conversion of the model's UTF-8 text into Qt's, and their one placeholder.
#include <QString>
#include <string>
#include <string_view>

namespace wren::ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

/// What a view shows in place of a figure it does not have (an em dash).
inline QString noFigure() { return QStringLiteral("\u2014"); }

}  // namespace wren::ui
