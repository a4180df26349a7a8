#pragma once
// A push button whose caption wraps onto several lines, for the narrow buttons beside the
// grid. text() stays the caption as given.

#include <QPushButton>

namespace vx {

class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    WrappingButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vx
