#include "access_import_window.h"

#include "access_tables.h"
#include "import_wizard/wizard_rules.h"
#include "services/common/prompter.h"
#include "services/dialogs/wait_cursor.h"
#include "state/app_state.h"
#include "state/workspace.h"

namespace vx {

namespace {

WizardLayout access_layout() {
    return {QSize(523, 370), QPoint(8, 8), 133, QStringLiteral("当前表共有")};
}

} // namespace

AccessImportWindow::AccessImportWindow(Workspace& ws, const QString& path, QWidget* parent)
    : ImportWizardWindow(ws, access_layout(), parent), path_(path) {
    setObjectName(QStringLiteral("AccessImportWindow"));
}

bool AccessImportWindow::list_tables() {
    show_page(0);
    // The list goes into AppState only once the wizard goes on: a database that cannot be
    // opened leaves the grid and AppState as they were.
    QStringList tables;
    bool ok = list_access_tables(path_, QString(), tables);
    if (!ok) {
        QString password;
        ws_.prompter->input(QStringLiteral("可能是数据库有密码，请试着输入数据库[") + path_ +
                                QStringLiteral("]的密码试一下。"),
                            QStringLiteral("尝试输入数据库的密码："), password, /*masked=*/true);
        ok = list_access_tables(path_, password, tables);
    }
    if (!ok) {
        // Nothing can be chosen from a database that did not open, so the wizard does not
        // stay: the next import asks for the password again.
        ws_.prompter->message(QStringLiteral("你运气不佳，无法使用这个数据库！\n") +
                              QStringLiteral("数据库的密码不对，或者这个文件无法打开。"));
        return false;
    }
    ws_.state->field_names = tables;
    if (tables.isEmpty()) {
        ws_.prompter->message(QStringLiteral("怎么尽是倒霉事儿，这个数据库中居然还没有表！"));
        return true;
    }
    make_choice_buttons(tables);
    return true;
}

QStringList AccessImportWindow::read_fields(int, const QString& name) {
    WaitCursor wait; // the field list reads the table
    return list_table_fields(ws_, path_, name);
}

QString AccessImportWindow::base_select(const QString& name) const {
    return table_select(name);
}

} // namespace vx
