#include "grid_procedures.h"

#include "state/app_state.h"
#include "table/grid_table.h"

#include <algorithm>

namespace vx {

void sync_field_names(GridTable& table, AppState& state, bool full) {
    if (full) {
        state.column_count = std::max(table.col_count() - 1, 0);
        state.field_names = QStringList(state.column_count, QString());
    }
    // The short form keeps the list as it is; titles it has no entry for are not read.
    const int count = std::min<int>(state.column_count, int(state.field_names.size()));
    QStringList& names = state.field_names;
    for (int i = 1; i <= count; ++i) {
        names[i - 1] = table.get_cell(0, i);
        // Each later comparison sees the name as renamed so far; a generated name is not
        // checked again against the columns already passed.
        for (int j = 1; j < i; ++j) {
            if (names[i - 1] == names[j - 1]) {
                names[i - 1] = QStringLiteral("列") + QString::number(i);
                table.set_cell(0, i, names[i - 1]);
            }
        }
    }
}

void renumber_row_titles(GridTable& table) {
    table.begin_bulk();
    for (int r = 1; r < table.row_count(); ++r)
        table.set_cell(r, 0, QString::number(r));
    table.end_bulk();
}

namespace {

bool row_is_empty(const GridTable& table, int row) {
    for (int k = 1; k < table.col_count(); ++k)
        if (!table.get_cell(row, k).isEmpty()) return false;
    return true;
}

} // namespace

void clear_empty_rows_and_columns(GridTable& table, AppState& state) {
    // Numbering first: the rows that stay keep the numbers they had.
    renumber_row_titles(table);

    table.begin_bulk();
    // A column goes when its title is empty, whatever it holds. A grid without data
    // columns skips this phase. Removing one never changes whether another goes, so they
    // all go in one step.
    if (table.col_count() > 1) {
        QList<int> untitled;
        for (int c = 1; c < table.col_count(); ++c)
            if (table.get_cell(0, c).isEmpty()) untitled << c;
        table.delete_columns(untitled);
    }
    // A row goes when every data cell is empty; the row title does not count. Skipped
    // without a data row or with no data column left.
    if (table.col_count() > 1 && table.row_count() > 1) {
        QList<int> empty;
        for (int r = 1; r < table.row_count(); ++r)
            if (row_is_empty(table, r)) empty << r;
        table.delete_rows(empty);
    }
    table.end_bulk();

    state.column_count = std::max(table.col_count() - 1, 0);
    state.row_count = std::max(table.row_count() - 1, 0);
    sync_field_names(table, state, true);
}

} // namespace vx
