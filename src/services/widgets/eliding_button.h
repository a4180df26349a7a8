#pragma once
// Radio buttons and check boxes made from a template of a fixed size, whose captions are
// names of any length (sheets, tables, column titles): a name that does not fit ends in
// "…" and the whole name shows as the tooltip. text() stays the whole name.

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vx {

template <class Button, QStyle::ControlElement kControl, QStyle::SubElement kContents>
class ElidingButton : public Button {
public:
    using Button::Button;

    // The caption as drawn.
    QString shown_text() const {
        QStyleOptionButton option;
        this->initStyleOption(&option);
        const QRect contents = this->style()->subElementRect(kContents, &option, this);
        // The style leaves a few pixels between the indicator and the caption.
        return this->fontMetrics().elidedText(this->text(), Qt::ElideRight,
                                              contents.width() - kCaptionMargin);
    }
    // Where the caption is drawn, in the button's coordinates.
    QRect caption_rect() const {
        QStyleOptionButton option;
        this->initStyleOption(&option);
        const QRect contents = this->style()->subElementRect(kContents, &option, this);
        const int width = this->fontMetrics().horizontalAdvance(shown_text());
        return QRect(contents.x(), contents.y(), width + kCaptionMargin, contents.height());
    }
    // Gives the button the whole name as its tooltip when the caption is cut.
    void refresh_tool_tip() {
        this->setToolTip(shown_text() == this->text() ? QString() : this->text());
    }

protected:
    static constexpr int kCaptionMargin = 4;

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        this->initStyleOption(&option);
        option.text = shown_text();
        painter.drawControl(kControl, option);
    }
    void resizeEvent(QResizeEvent* event) override {
        Button::resizeEvent(event);
        refresh_tool_tip();
    }
};

using ElidingRadioButton =
    ElidingButton<QRadioButton, QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents>;
using ElidingCheckBox = ElidingButton<QCheckBox, QStyle::CE_CheckBox, QStyle::SE_CheckBoxContents>;

} // namespace vx
