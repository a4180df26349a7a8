// The button 导出到Excel表: the grid into a new workbook, opened in the desktop's
// spreadsheet application.

#include "cell_offset.h"
#include "export_common.h"
#include "exports.h"
#include "grid/table_grid.h"
#include "services/automation/excel_book_model.h"
#include "services/automation/excel_server.h"
#include "services/common/prompter.h"
#include "services/dialogs/wait_cursor.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "table/grid_table.h"

#include <QDir>

namespace vx {

namespace {

// The grid's data cells, neither the title row nor the title column, exactly as they
// stand: an empty cell stays empty.
PasteBlockPtr grid_data_cells(const GridTable& grid) {
    auto block = std::make_shared<PasteBlock>();
    // Row 0 and column 0 hold titles, so a grid of 4 rows and 3 columns gives a 3-by-2 block; qMax
    // keeps a grid with no rows or columns at 0 instead of -1.
    block->rows = qMax(grid.row_count() - 1, 0);
    block->columns = qMax(grid.col_count() - 1, 0);
    block->cells.reserve(size_t(block->rows) * size_t(block->columns));
    // Cells go in row by row, so grid cell (r, c) sits at index (r-1)*columns + (c-1).
    for (int r = 1; r <= block->rows; ++r)
        for (int c = 1; c <= block->columns; ++c)
            block->cells.push_back(grid.get_cell(r, c));
    return block;
}

} // namespace

void run_export_to_excel(Workspace& ws) {
    ensure_excel_server_registered();
    const GridTable& grid = *ws.table;
    const AppState& st = *ws.state;
    AutomationObject& spreadsheet = *ws.export_spreadsheet;
    Prompter& prompter = *ws.prompter;
    const QString progid = QString::fromLatin1(kExcelProgId);

    // Checked before the grid's size, so without a spreadsheet application this message appears
    // even for an empty grid.
    if (!spreadsheet.create(progid)) {
        prompter.message(QStringLiteral("你的计算机上没有 EXCEL 程序"));
        return;
    }
    // Fewer than two columns means only the title column is present, with no data column to
    // export.
    if (grid.col_count() < 2) {
        prompter.message(QStringLiteral("当前表格无有效数据。无法设置！"));
        return;
    }

    // The cells travel straight from the grid to the workbook: the clipboard, and
    // whatever the user keeps on it, is left alone. The grid shows them selected meanwhile.
    if (ws.grid) ws.grid->select_all();
    // The block is taken here, before the column window opens, and is what the paste at A2 later
    // receives.
    const PasteBlockPtr cells_to_paste = grid_data_cells(grid);

    spreadsheet.attach_running(progid);
    // Must come before the loop below, which reads is_text_column for every data column to choose
    // its format.
    choose_column_types(ws);

    bool pasted = false;
    bool presented = false;
    QString error;
    QString notice;
    {
        // The braces end this scope, and with it the wait cursor, before any closing message is
        // shown.
        WaitCursor wait;
        AutomationObject& app = spreadsheet;
        app.set_property(QStringLiteral("Visible"), true);
        app.set_property(QStringLiteral("Caption"), QStringLiteral("导出到excel表！"));
        app.set_property(QStringLiteral("DisplayFullScreen"), false);
        app.set_property(QStringLiteral("EditDirectlyInCell"), true);
        app.set_property(QStringLiteral("ReferenceStyle"), 1);
        app.set_property(QStringLiteral("ScreenUpdating"), true);
        app.set_property(QStringLiteral("DisplayFormulaBar"), true);
        app.set_property(QStringLiteral("DisplayStatusBar"), true);

        AutomationObject workbooks = app.get_object(QStringLiteral("Workbooks"));
        workbooks.call_method(QStringLiteral("Add"), {1});
        AutomationObject cells = app.get_object(QStringLiteral("Cells"));

        const QString a1 = QStringLiteral("A1");
        // Data column k goes k-1 columns right of A1: its title on sheet row 1 and its data rows
        // below it. For example, k = 3 gives column offset 2.
        for (int k = 1; k < grid.col_count(); ++k) {
            if (st.is_text_column(k)) {
                // The range runs from the title cell down st.row_count rows. It gets the text
                // format before the paste, so pasted values stay text instead of being turned into
                // numbers.
                AutomationObject range = cells.get_object(
                    QStringLiteral("Range"), {cell_offset(a1, k - 1, 0) + QLatin1Char(':') +
                                              cell_offset(a1, k - 1, st.row_count)});
                range.set_property(QStringLiteral("NumberFormat"), QStringLiteral("@"));
                range.release();
            }
            AutomationObject title =
                cells.get_object(QStringLiteral("Range"), {cell_offset(a1, k - 1, 0)});
            title.set_property(QStringLiteral("Value"), grid.get_cell(0, k));
            title.release();
        }

        // The block has no title row or column, so pasting at A2 puts grid cell (1, 1) at A2,
        // directly under the titles written to row 1.
        AutomationObject a2 = cells.get_object(QStringLiteral("Range"), {QStringLiteral("A2")});
        pasted =
            a2.call_method(QStringLiteral("PasteSpecial"), {QVariant::fromValue(cells_to_paste)});
        a2.release();

        if (ws.grid) ws.grid->select_range(-1, -1, -1, -1);
        workbooks.release();
        cells.release();
        // Fills error when it fails and notice with anything worth telling; both are shown only
        // after the wait cursor is gone.
        presented = present_new_workbooks(app, st.table_name, &error, &notice);
    }
    // A workbook that could not be presented is reported first, even if the paste also failed.
    if (!presented) {
        prompter.message(QStringLiteral("导出的工作簿未能打开。\n原因：") + error);
    } else if (!pasted) {
        prompter.message(
            QStringLiteral("表格的数据未能放入工作簿：工作表最多1048576行、16384列。"));
    } else {
        QString done;
        const QString path = last_presented_workbook(spreadsheet);
        // With no saved path and no notice, done stays empty and no closing message is shown.
        if (!path.isEmpty())
            done = QStringLiteral("工作簿已保存为：") + QDir::toNativeSeparators(path);
        // The newline is added only when the saved-path line is already there.
        if (!notice.isEmpty()) done += (done.isEmpty() ? QString() : QStringLiteral("\n")) + notice;
        if (!done.isEmpty()) prompter.message(done);
    }
}

} // namespace vx
