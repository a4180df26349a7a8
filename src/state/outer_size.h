#pragma once
// Top-level windows are laid out by their outer size, frame and title bar included. The
// frame is only known once the window manager has framed the window, so the size is set
// once at creation (no frame yet) and once more after the window is shown.

#include <QSize>
#include <QWidget>

namespace vx {

inline void apply_outer_size(QWidget* window, QSize outer) {
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(outer - frame);
}

} // namespace vx
