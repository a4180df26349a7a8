/*
 * Shrinks fonts one pixel at a time until a text fits a fixed rectangle, for labels, edit boxes
 * and group box titles. The generic and label fitters measure with QFontMetrics::boundingRect
 * through text_rect and text_fits. The edit box fitter measures one line against the stretch its
 * style draws text in, and the group title fitter measures where the title's ink lands. Every loop
 * stops at kSmallestPixelSize, so a text that still does not fit is drawn at that size.
 */
#include "text_fit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>

namespace vx {

// A font set in points reports pixelSize() as -1, so the size is then asked of QFontInfo, which
// gives the size the resolved font is drawn at.
int pixel_size_of(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

QRect text_rect(const QFont& font, const QRect& area, int flags, const QString& text) {
    return QFontMetrics(font).boundingRect(area, flags, text);
}

bool text_fits(const QFont& font, const QRect& area, int flags, const QString& text) {
    const QRect r = text_rect(font, area, flags, text);
    return r.width() <= area.width() && r.height() <= area.height();
}

QFont fitted_font(QFont font, const QRect& area, int flags, const QString& text) {
    int size = pixel_size_of(font);
    // The size only goes down: a font already at or below kSmallestPixelSize comes back unchanged
    // even when the text does not fit.
    while (size > kSmallestPixelSize && !text_fits(font, area, flags, text))
        font.setPixelSize(--size);
    return font;
}

void fit_label_font(QLabel* label) {
    // Starts again from the font the label inherits, so a shorter text grows back.
    label->setFont(QFont());
    // Word wrap is part of the measure, so a wrapping label is judged by the height of its lines
    // rather than the width of one long line.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QFont inherited = label->font();
    // contentsRect leaves out the label's frame and margins, the room its text is actually drawn
    // in.
    const QFont fitted = fitted_font(inherited, label->contentsRect(), flags, label->text());
    if (fitted != inherited) label->setFont(fitted);
}

QRect line_edit_text_area(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // Text margins set on the edit box narrow the stretch further, as they do when QLineEdit
    // draws.
    area = area.marginsRemoved(edit->textMargins());
    // QLineEdit keeps two more pixels free on either side of its text.
    return area.adjusted(2, 0, -2, 0);
}

void fit_line_edit_font(QLineEdit* edit) {
    QFont font = edit->font();
    const int room = line_edit_text_area(edit).width();
    int size = pixel_size_of(font);
    // Only the width is tested, because an edit box shows its text on one line.
    while (size > kSmallestPixelSize && QFontMetrics(font).horizontalAdvance(edit->text()) > room)
        font.setPixelSize(--size);
    if (font != edit->font()) edit->setFont(font);
}

QRect group_title_ink(const QGroupBox* group) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect line = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, group);
    const QFontMetrics fm = group->fontMetrics();
    const QRect text = fm.boundingRect(line, Qt::AlignLeft | Qt::AlignVCenter, group->title());
    // tightBoundingRect is relative to the baseline, so it is moved to the left edge of the
    // laid-out text and down by the ascent onto the baseline.
    return fm.tightBoundingRect(group->title()).translated(text.left(), text.top() + fm.ascent());
}

void fit_group_title(QGroupBox* group, int top) {
    const QFont body = group->font();
    // Children without a font of their own get the body font first; otherwise they would inherit
    // each smaller title font set on the group.
    QList<QWidget*> inside = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : inside)
        if (!w->testAttribute(Qt::WA_SetFont)) w->setFont(body);
    QFont title = body;
    int size = pixel_size_of(title);
    // Each step sets the smaller font on the group itself, so group_title_ink measures the new
    // size; the loop ends once the ink's bottom row lies above top.
    while (size > kSmallestPixelSize && group_title_ink(group).bottom() >= top) {
        title.setPixelSize(--size);
        group->setFont(title);
    }
}

} // namespace vx
