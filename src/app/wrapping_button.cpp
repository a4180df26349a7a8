/*
 * Fits the caption's font to the button's inner area, two pixels inside each edge, then narrows
 * that area around its centre as far as the text keeps the same number of lines, so wrapped lines
 * come out of even length. Painting draws the button frame without text and the caption by hand in
 * the narrowed area.
 */
#include "wrapping_button.h"

#include "services/widgets/text_fit.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vx {

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QRect WrappingButton::caption_area() const {
    const int margin = 2;
    return rect().adjusted(margin, margin, -margin, -margin);
}

QFont WrappingButton::caption_font() const {
    return fitted_font(font(), caption_area(), kTextFlags, text());
}

QRect WrappingButton::caption_rect() const {
    return text_rect(caption_font(), balanced_area(), kTextFlags, text());
}

QRect WrappingButton::balanced_area() const {
    // The narrowest area that takes no more lines than the whole one, so the lines come
    // out even: "手动" / "导入" rather than "手动导" / "入".
    const QFont font = caption_font();
    const QRect whole = caption_area();
    const int lines = text_rect(font, whole, kTextFlags, text()).height();
    QRect area = whole;
    // Narrows one pixel per step; the first width that needs an extra line or lets a word stick
    // out stops the search, and the last width that passed is kept.
    for (int w = whole.width() - 1; w > 0; --w) {
        const QRect narrower((whole.width() - w) / 2 + whole.left(), whole.top(), w,
                             whole.height());
        const QRect r = text_rect(font, narrower, kTextFlags, text());
        if (r.height() > lines || r.width() > w) break;
        area = narrower;
    }
    return area;
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The text is cleared so the style draws only the frame; the caption is drawn below with the
    // wrapping flags.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect area = balanced_area();
    // The caption moves one pixel right and down while the button is held, following the pressed
    // frame.
    if (isDown()) area.translate(1, 1);
    painter.setFont(caption_font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, kTextFlags, text());
}

} // namespace vx
