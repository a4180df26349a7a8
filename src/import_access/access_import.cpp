/*
 * Runs the Access import. It asks for a database file, shows the table-choosing wizard only when
 * the file's tables could be listed, and once the wizard completes, opens the file through
 * load_records, with a failure message naming the path.
 */
#include "access_import.h"

#include "access_import_window.h"
#include "import_wizard/grid_loader.h"
#include "services/common/file_filters.h"
#include "services/common/prompter.h"
#include "services/odbc/db_connection.h"

namespace vx {

void load_table(Workspace& ws, const QString& path) {
    load_records(
        ws, [&path](DbConnection& db) { return db.open_mdb(path); },
        QStringLiteral("打开 ") + path + QStringLiteral(" 失败！"));
}

void run_access_import(Workspace& ws) {
    const QString path =
        ws.prompter->open_file({access_import_filter(), QStringLiteral("mdb"), ws.open_dir});
    if (path.isEmpty()) return;

    AccessImportWindow window(ws, path, ws.main_window);
    if (!window.list_tables()) return;
    window.exec();
    if (!window.completed()) return;
    load_table(ws, path);
}

} // namespace vx
