#include "qt_prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>

namespace vx {

namespace {
// Room the window manager takes in a title bar for its icon and buttons.
constexpr int kTitleBarButtonsWidth = 120;

// Ctrl+C in a message box puts its title and text on the clipboard between dashed lines,
// as message boxes do on Windows, so a message (a path in it included) can be passed on
// word for word.
void copy_on_ctrl_c(QMessageBox& box) {
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        const QString rule = QStringLiteral("---------------------------\n");
        QApplication::clipboard()->setText(rule + box.windowTitle() + QLatin1Char('\n') + rule +
                                           box.text() + QLatin1Char('\n') + rule);
    });
}

} // namespace

QWidget* QtPrompter::active_parent() const {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    return parent_;
}

void QtPrompter::message(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, active_parent());
    copy_on_ctrl_c(box);
    box.exec();
}

bool QtPrompter::confirm(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    active_parent());
    copy_on_ctrl_c(box);
    return box.exec() == QMessageBox::Ok;
}

bool QtPrompter::input(const QString& prompt, const QString& title, QString& text, bool masked) {
    QInputDialog dlg(active_parent());
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setTextValue(text);
    // Some titles carry an instruction ("...单击取消即可！"): the box is made wide enough
    // for the whole title beside the title bar's buttons.
    // The dialog sizes itself from its layout, so the width goes to the line edit.
    const int title_width = dlg.fontMetrics().horizontalAdvance(title) + kTitleBarButtonsWidth;
    if (auto* edit = dlg.findChild<QLineEdit*>()) edit->setMinimumWidth(title_width);
    if (dlg.exec() != QDialog::Accepted) return false;
    text = dlg.textValue();
    return true;
}

QString QtPrompter::qt_filter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        // The label may carry its patterns already ("Excel文件(*.xls)"); the dialog adds
        // them itself, so they would show twice.
        const qsizetype open = label.lastIndexOf(QLatin1Char('('));
        if (open > 0 && label.endsWith(QLatin1Char(')'))) label = label.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(label, patterns);
    }
    if (out.isEmpty() && !filter.isEmpty()) out << filter;
    return out.join(QStringLiteral(";;"));
}

QString QtPrompter::open_file(const OpenFileRequest& request) {
    QFileDialog dlg(active_parent());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setNameFilter(qt_filter(request.filter));
    dlg.setDefaultSuffix(request.default_extension);
    if (!request.start_directory.isEmpty()) dlg.setDirectory(request.start_directory);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

} // namespace vx
