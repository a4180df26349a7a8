#pragma once
// Small tables for the tests: built from a compact text and dumped back to one.

#include "table/grid_table.h"

#include <QStringList>

namespace vx::test {

// Fills a table from rows separated by '/' and cells by '|'; the first row is the
// title row, the first cell of each row the row title. "_" stands for an empty cell.
// Example: "|A|B/1|a|b/2|c|d" is two titled columns with two numbered rows.
inline void fill_grid(GridTable& grid, const QString& layout) {
    const QStringList rows = layout.split(QLatin1Char('/'));
    grid.reset();
    grid.set_row_count(int(rows.size()));
    grid.set_col_count(int(rows.first().split(QLatin1Char('|')).size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        for (int c = 0; c < cells.size(); ++c)
            grid.set_cell(r, c, cells[c] == QLatin1String("_") ? QString() : cells[c]);
    }
}

// The whole table in the same compact form.
inline QString dump_grid(const GridTable& grid) {
    QStringList rows;
    for (int r = 0; r < grid.row_count(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.col_count(); ++c) {
            const QString t = grid.get_cell(r, c);
            cells << (t.isEmpty() ? QStringLiteral("_") : t);
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('/'));
}

} // namespace vx::test
