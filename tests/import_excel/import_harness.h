#pragma once
// What the import tests share: a workspace like the main window's, a driver for the modal
// wizard, and small workbooks written with libxlsxwriter.

#include "support/workspace_harness.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

namespace vx::test {

// The shared harness with its connections reporting through the scripted dialogs, and a
// fixed program folder.
struct ImportWorkspace : WorkspaceHarness {
    ImportWorkspace() : WorkspaceHarness(true) {
        ws.program_dir = QStringLiteral("/opt/vornix");
        ws.open_dir = ws.program_dir;
    }

    // The table's title row, data columns only.
    QStringList titles() const {
        QStringList t;
        for (int c = 1; c < table.col_count(); ++c)
            t << table.get_cell(0, c);
        return t;
    }
    // Data row r (1-based), data columns only.
    QStringList row(int r) const {
        QStringList t;
        for (int c = 1; c < table.col_count(); ++c)
            t << table.get_cell(r, c);
        return t;
    }
};

// The wizard as the test sees it while it runs modally.
struct Wizard {
    QDialog* dialog;

    template <typename T = QWidget> T* find(const char* name) const {
        T* w = dialog->findChild<T*>(QString::fromUtf8(name));
        if (!w) qFatal("no control %s in the wizard", name);
        return w;
    }
    QList<QRadioButton*> choice_buttons() const {
        return dialog->findChildren<QRadioButton*>(QStringLiteral("单选框1"));
    }
    QRadioButton* choice(const QString& caption) const {
        for (QRadioButton* b : choice_buttons())
            if (b->text() == caption) return b;
        qFatal("no button %s", qPrintable(caption));
        return nullptr;
    }
    void choose(const QString& caption) const { choice(caption)->click(); }
    void click(const char* button) const { find<QPushButton>(button)->click(); }
    void type(const char* edit, const QString& text) const { find<QLineEdit>(edit)->setText(text); }
    QString text(const char* edit) const { return find<QLineEdit>(edit)->text(); }
    bool open() const { return dialog->isVisible(); }
};

// Runs `act` on the modal wizard once it shows. A wizard that `act` leaves open is ended
// without its closing step, so a failing test never hangs. The watch gives up after five
// seconds; delete the returned timer to end it sooner.
inline QPointer<QTimer> when_wizard_shows(std::function<void(Wizard&)> act) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (++*tries > 500) timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<QDialog> guard(dialog);
        Wizard w{dialog};
        act(w);
        if (guard && guard->isVisible()) guard->done(QDialog::Rejected);
    });
    timer->start(10);
    return timer;
}

} // namespace vx::test
