#pragma once
// Fitting a text into a fixed rectangle: the windows keep the places of their controls,
// so a font wider than the one they were laid out for gets a smaller size instead of a
// cut-off text.

#include <QFont>
#include <QRect>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace vx {

// The smallest pixel size a text is made, readable with the CJK fonts of the desktop.
inline constexpr int kSmallestPixelSize = 9;

// The pixel size `font` is drawn at.
int pixel_size_of(const QFont& font);

// Where `text` lands when drawn into `area` with `flags` (Qt::TextWordWrap and the
// alignment), and whether it fits there.
QRect text_rect(const QFont& font, const QRect& area, int flags, const QString& text);
bool text_fits(const QFont& font, const QRect& area, int flags, const QString& text);

// `font` made smaller, one pixel at a time down to kSmallestPixelSize, until `text` fits.
QFont fitted_font(QFont font, const QRect& area, int flags, const QString& text);

// Gives a label the largest font, up to its own, at which its whole text fits; call again
// after its text changes.
void fit_label_font(QLabel* label);

// The stretch of an edit box its text is drawn in.
QRect line_edit_text_area(const QLineEdit* edit);
// Gives a narrow edit box a font at which its present text shows whole.
void fit_line_edit_font(QLineEdit* edit);

// Where the characters of a group box's title land, in the group box's coordinates.
QRect group_title_ink(const QGroupBox* group);
// Makes a group box's title small enough to end above `top`, where the first control
// inside it starts; the controls inside keep the font they had. Call once they exist.
void fit_group_title(QGroupBox* group, int top);

} // namespace vx
