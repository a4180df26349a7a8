#include "excel_import_window.h"

#include "import_wizard/wizard_rules.h"
#include "services/automation/excel_components.h"
#include "services/common/cell_address.h"
#include "services/common/prompter.h"
#include "services/common/text.h"
#include "services/dialogs/wait_cursor.h"
#include "services/odbc/password_cache.h"
#include "state/app_state.h"
#include "state/workspace.h"

namespace vx {

namespace {

WizardLayout excel_layout() {
    return {QSize(496, 348), QPoint(0, 0), 134, QStringLiteral("当前表单有")};
}

} // namespace

ExcelImportWindow::ExcelImportWindow(Workspace& ws, const QString& path, QWidget* parent)
    : ImportWizardWindow(ws, excel_layout(), parent), path_(path) {
    setObjectName(QStringLiteral("ExcelImportWindow"));
}

// The instance lives exactly as long as the window, however the window ends.
ExcelImportWindow::~ExcelImportWindow() {
    release_sources();
}

bool ExcelImportWindow::open_workbook() {
    show_page(0);
    ExcelApplication& app = *ws_.excel_app;
    ExcelWorkbook& book = *ws_.excel_book;
    WaitCursor wait; // a large workbook takes a moment to read
    app.start();
    book.attach(app);
    holds_workbook_ = true;
    if (const Opening opening = open_file_asking_password(wait); opening != Opening::Opened) {
        wait.restore();
        // A file that is no workbook would leave the wizard with one blank button and
        // no way out but through a load bound to fail: say so now instead.
        QString reason = book.last_error();
        release_sources();
        if (opening == Opening::NoPasswordTyped)
            reason = QStringLiteral("工作簿有密码，没有输入密码");
        if (opening == Opening::WrongPassword) {
            ws_.prompter->message(QStringLiteral("工作簿[") + path_ +
                                  QStringLiteral("]的密码不对，无法打开这个工作簿。"));
            return false;
        }
        ws_.prompter->message(QStringLiteral("连接excel表 ") + path_ + QStringLiteral(" 失败！") +
                              (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
        return false;
    }
    book.activate();
    app.set_visible(false);

    book.set_sheet_index(1);
    ws_.state->chosen_index = 1;
    QStringList names{book.sheet_name()};
    for (int k = 2; k <= book.sheet_count(); ++k) {
        book.set_sheet_index(k);
        names << book.sheet_name();
    }
    make_choice_buttons(names);
    return true;
}

// First without a password (a workbook that is only write-protected opens so), then with
// the one that opened the file earlier in this run, then with one the user types in a
// masked box. A typed password that opens the file is remembered for the run, so the
// load's connection and a later import of the same file do not ask again.
ExcelImportWindow::Opening ExcelImportWindow::open_file_asking_password(WaitCursor& wait) {
    ExcelWorkbook& book = *ws_.excel_book;
    if (book.open_file(path_)) return Opening::Opened;
    if (!book.needs_password()) return Opening::Failed;
    QString password;
    if (odbc::remembered_password(path_, &password) && book.open_file(path_, password))
        return Opening::Opened;
    wait.restore();
    password.clear();
    if (!ws_.prompter->input(QStringLiteral("工作簿[") + path_ +
                                 QStringLiteral("]有密码，请输入打开它的密码："),
                             QStringLiteral("输入工作簿的密码："), password, /*masked=*/true))
        return Opening::NoPasswordTyped;
    WaitCursor reading;
    if (!book.open_file(path_, password)) {
        if (book.password_rejected()) return Opening::WrongPassword;
        return book.needs_password() ? Opening::NoPasswordTyped : Opening::Failed;
    }
    odbc::remember_password(path_, password);
    return Opening::Opened;
}

QStringList ExcelImportWindow::read_header_row(int n) {
    ExcelWorkbook& book = *ws_.excel_book;
    book.set_sheet_index(n);
    book.activate_sheet();
    QStringList names;
    for (int k = 0; k < max_import_columns; ++k) {
        const QString address = column_letters(k + 1) + QStringLiteral("1");
        book.set_range_start(address);
        book.set_range_end(address);
        const QString text = book.cell_text();
        if (remove_blanks(text).isEmpty()) break;
        names << text; // kept exactly as read, blanks included
    }
    return names;
}

QStringList ExcelImportWindow::read_fields(int number, const QString&) {
    ws_.state->chosen_index = number;
    return read_header_row(number);
}

QString ExcelImportWindow::base_select(const QString& name) const {
    return sheet_select(name);
}

void ExcelImportWindow::release_sources() {
    if (!holds_workbook_) return;
    holds_workbook_ = false;
    ws_.excel_book->close_all();
    ws_.excel_book->release();
    ws_.excel_app->quit();
    ws_.excel_app->release();
}

} // namespace vx
