#pragma once
// Acts on the next modal window that opens, from inside its event loop: the exports open
// ColumnTypeWindow with exec() and wait for it.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vx::test {

// Polls for a visible modal widget, hands it to `act` once, and closes it should `act`
// leave it open, so that a test never hangs on it.
inline void when_modal_shows(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> guard(w);
            act(w);
            if (guard && guard->isVisible()) guard->close();
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

} // namespace vx::test
