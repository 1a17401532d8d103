#pragma once
// A text fitted into a few wrapped lines by cutting its middle: as much of its start and its end as
// fit, joined by "…". The lines break anywhere, as a Text with `wrapMode: Text.WrapAnywhere` breaks
// them; Qt's own middle elision works on one line only and drops the end of a wrapped text.

#include <QFont>
#include <QString>

namespace wren::ui::MiddleElide {

/// How many lines `text` takes in `font` at `width` when it breaks anywhere (0 for an empty text).
int lineCount(const QString& text, const QFont& font, double width);
/// `text` when it fits in `lines` lines of `width`, else its start, "…" and its end, as long as fits
/// (the start takes the extra character of an odd count); never a broken surrogate pair. A width or
/// line count of nothing leaves the text as it is.
QString fitted(const QString& text, const QFont& font, double width, int lines);

}  // namespace wren::ui::MiddleElide
