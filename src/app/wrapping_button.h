#pragma once
// A push button whose caption wraps onto several lines, for the narrow buttons beside the
// grid. Lines break between words ("从excel" / "导入"), never inside a Latin word; where a
// word is wider than the button, the caption is drawn smaller. text() stays the caption.

#include <QPushButton>

namespace vx {

class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    WrappingButton(const QString& text, QWidget* parent = nullptr);

    static constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

    // The font the caption is drawn with, and the rectangle it takes inside the button.
    QFont caption_font() const;
    QRect caption_rect() const;
    QRect caption_area() const;

private:
    QRect balanced_area() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vx
