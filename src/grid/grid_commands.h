#pragma once
// The ten commands of the grid's pop-up menu. Each acts on the cursor cell and keeps
// AppState's counts and field names in step where the command changes them.

#include <QList>
#include <QString>

namespace vx {

class TableGrid;
struct AppState;
class Prompter;

enum class GridCommand {
    InsertRow,
    InsertColumn,
    DeleteRow,
    DeleteColumn,
    CopySelection,
    Paste,
    SetRowTitle,
    SetColumnTitle,
    RenumberRowTitles,
    ClearEmptyRowsAndColumns,
};

struct GridMenuEntry {
    GridCommand command;
    QString text;
    bool separator_before = false;
};

// The menu's items in their order, with the separators between the groups.
QList<GridMenuEntry> grid_menu_entries();

void run_grid_command(GridCommand command, TableGrid& grid, AppState& state, Prompter& prompter);

} // namespace vx
