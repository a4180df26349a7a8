#include "access_import_window.h"

#include "access_tables.h"
#include "app/app_state.h"
#include "app/workspace.h"
#include "import_excel/wait_cursor.h"
#include "import_excel/wizard_rules.h"
#include "services/common/prompter.h"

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

void AccessImportWindow::list_tables() {
    show_page(0);
    QStringList& tables = ws_.state->field_names;
    bool ok = list_access_tables(path_, QString(), tables);
    if (!ok) {
        QString password;
        ws_.prompter->input(QStringLiteral("可能是数据库有密码，请试着输入数据库[") + path_ +
                                QStringLiteral("]的密码试一下。"),
                            QStringLiteral("尝试输入数据库的密码："), password, /*masked=*/true);
        ok = list_access_tables(path_, password, tables);
    }
    if (!ok) {
        ws_.prompter->message(QStringLiteral("你运气不佳，无法使用这个数据库！"));
        return;
    }
    if (tables.isEmpty()) {
        ws_.prompter->message(QStringLiteral("怎么尽是倒霉事儿，这个数据库中居然还没有表！"));
        return;
    }
    make_choice_buttons(tables);
}

QStringList AccessImportWindow::read_fields(int, const QString& name) {
    WaitCursor wait; // the field list reads the table
    return list_table_fields(ws_, path_, name);
}

QString AccessImportWindow::base_select(const QString& name) const {
    return table_select(name);
}

} // namespace vx
