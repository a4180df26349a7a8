#include "excel_import.h"

#include "excel_import_window.h"
#include "import_wizard/grid_loader.h"
#include "services/common/file_filters.h"
#include "services/common/prompter.h"

namespace vx {

void run_excel_import(Workspace& ws) {
    const QString path =
        ws.prompter->open_file({excel_import_filter(), QStringLiteral("xls"), ws.open_dir});
    if (path.isEmpty()) return;

    ExcelImportWindow window(ws, path, ws.main_window);
    if (!window.open_workbook()) return;
    window.exec();
    // Only a closing step with a sheet chosen lets the window go; anything else (the
    // program shutting down under it) loads nothing.
    if (!window.completed()) return;
    load_sheet(ws, path);
}

} // namespace vx
