#include "excel_import_window.h"

#include "import_wizard/wizard_rules.h"
#include "services/automation/excel_components.h"
#include "services/common/cell_address.h"
#include "services/common/prompter.h"
#include "services/common/text.h"
#include "services/dialogs/wait_cursor.h"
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
    if (!book.open_file(path_)) {
        wait.restore();
        // A file that is no workbook would leave the wizard with one blank button and
        // no way out but through a load bound to fail: say so now instead.
        const QString reason = book.last_error();
        release_sources();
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
