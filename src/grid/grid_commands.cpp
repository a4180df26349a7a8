/*
 * Maps each pop-up menu command onto the cursor cell's table and then brings AppState back in
 * step. Column insert and delete call sync_field_names with true, a column-title edit with false,
 * and a row delete recounts state.row_count. Both title prompts go through ask_title, so Cancel
 * writes an empty title instead of keeping the old one.
 */
#include "grid_commands.h"

#include "grid_procedures.h"
#include "services/common/prompter.h"
#include "state/app_state.h"
#include "table_grid.h"

namespace vx {

namespace {

const QString kTitlePrompt = QStringLiteral("请设置标题文本:");

// The box starts with `initial`; only OK keeps what was typed, Cancel gives the empty
// text.
QString ask_title(Prompter& prompter, const QString& caption, const QString& initial) {
    QString text = initial;
    // Cancel clears the text, so the caller stores an empty title rather than the initial one.
    if (!prompter.input(kTitlePrompt, caption, text)) text.clear();
    return text;
}

void insert_column_at_cursor(TableGrid& grid, AppState& state) {
    const int c = grid.cursor_column();
    // The new column's title is its own position as text, so a cursor in column 3 inserts a column
    // titled "3".
    grid.table().insert_column(QString::number(c), c);
    sync_field_names(grid.table(), state, true);
}

void delete_row_at_cursor(TableGrid& grid, AppState& state) {
    grid.table().delete_row(grid.cursor_row());
    // row_count counts data rows without the title row. A table left with 5 rows gives 4, and max
    // keeps an empty table at 0.
    state.row_count = std::max(grid.table().row_count() - 1, 0);
}

void set_row_title(TableGrid& grid, Prompter& prompter) {
    const int r = grid.cursor_row();
    const QString text = ask_title(prompter, QStringLiteral("请设置行标题"), QString::number(r));
    grid.table().set_cell(r, 0, text);
}

void set_column_title(TableGrid& grid, AppState& state, Prompter& prompter) {
    const int c = grid.cursor_column();
    // The check stops a missing cursor column from reaching get_cell and set_cell on row 0.
    if (c < 0) return; // no cursor cell: there is no title to edit
    GridTable& table = grid.table();
    // The box starts with the current title, so OK without typing keeps it unchanged.
    const QString text = ask_title(prompter, QStringLiteral("请设置列标题"), table.get_cell(0, c));
    table.set_cell(0, c, text);
    sync_field_names(table, state, false);
}

} // namespace

QList<GridMenuEntry> grid_menu_entries() {
    // Separators split the menu into four groups: insert/delete, copy/paste, the two title edits,
    // and renumber/clear.
    return {
        {GridCommand::InsertRow, QStringLiteral("插入行")},
        {GridCommand::InsertColumn, QStringLiteral("插入列")},
        {GridCommand::DeleteRow, QStringLiteral("删除行")},
        {GridCommand::DeleteColumn, QStringLiteral("删除列")},
        {GridCommand::CopySelection, QStringLiteral("复制选择的内容"), true},
        {GridCommand::Paste, QStringLiteral("粘贴")},
        {GridCommand::SetRowTitle, QStringLiteral("设置行标题"), true},
        {GridCommand::SetColumnTitle, QStringLiteral("设置列标题")},
        {GridCommand::RenumberRowTitles, QStringLiteral("重置行标题"), true},
        {GridCommand::ClearEmptyRowsAndColumns, QStringLiteral("清除空行空列")},
    };
}

void run_grid_command(GridCommand command, TableGrid& grid, AppState& state, Prompter& prompter) {
    switch (command) {
    case GridCommand::InsertRow:
        grid.table().insert_row(std::nullopt, grid.cursor_row());
        break;
    case GridCommand::InsertColumn:
        insert_column_at_cursor(grid, state);
        break;
    case GridCommand::DeleteRow:
        delete_row_at_cursor(grid, state);
        break;
    case GridCommand::DeleteColumn:
        grid.table().delete_column(grid.cursor_column());
        sync_field_names(grid.table(), state, true);
        break;
    case GridCommand::CopySelection:
        grid.copy_selection();
        break;
    case GridCommand::Paste:
        grid.paste();
        break;
    case GridCommand::SetRowTitle:
        set_row_title(grid, prompter);
        break;
    case GridCommand::SetColumnTitle:
        set_column_title(grid, state, prompter);
        break;
    case GridCommand::RenumberRowTitles:
        renumber_row_titles(grid.table());
        break;
    case GridCommand::ClearEmptyRowsAndColumns:
        clear_empty_rows_and_columns(grid.table(), state);
        break;
    }
}

} // namespace vx
