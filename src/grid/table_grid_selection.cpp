// The selection and the clipboard: selecting blocks, copying them as text, pasting text
// from the cursor cell on, and emptying the selected cells.

#include "grid_clipboard.h"
#include "table_grid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <climits>

namespace vx {

void TableGrid::select_range(int first_row, int first_column, int last_row, int last_column) {
    // All four at -1 means no block: the selection is emptied.
    if (first_row == -1 && first_column == -1 && last_row == -1 && last_column == -1) {
        selectionModel()->clearSelection();
        return;
    }
    // Indexes in the header (or before it) are raised to the first data cell.
    auto raise = [](int v) { return std::max(v, 1); };
    // Corners may come in either order. For example, (0, 0, 9, 9) on a table with 5 rows and 3
    // columns becomes rows 1 to 4 and columns 1 to 2, which are model rows 0 to 3 and columns 0 to
    // 1.
    int r0 = raise(std::min(first_row, last_row)), r1 = raise(std::max(first_row, last_row));
    int c0 = raise(std::min(first_column, last_column));
    int c1 = raise(std::max(first_column, last_column));
    r1 = std::min(r1, table_->row_count() - 1);
    c1 = std::min(c1, table_->col_count() - 1);
    // A grid without data rows has row_count 1, so r1 = 0 < r0 = 1, and the selection is cleared.
    if (r0 > r1 || c0 > c1) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->select(
        QItemSelection(model()->index(r0 - 1, c0 - 1), model()->index(r1 - 1, c1 - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void TableGrid::select_all() {
    select_range(1, 1, table_->row_count() - 1, table_->col_count() - 1);
}

QString TableGrid::selection_text() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return {};
    // The copied block is the bounding rectangle of all selected ranges, in model coordinates.
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& r : selection) {
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    if (bottom < top || right < left) return {};
    // A single range fills its rectangle, so the per-cell contains test is skipped; with several
    // ranges, cells in the gaps are reported as not selected.
    const bool whole_block = selection.size() == 1;
    return format_copy_text(
        bottom - top + 1, right - left + 1,
        [&](int r, int c) { return table_->get_cell(top + r + 1, left + c + 1); },
        [&](int r, int c) {
            return whole_block || selection.contains(model()->index(top + r, left + c));
        });
}

void TableGrid::copy_selection() {
    // Without a selection the clipboard keeps what it held.
    if (!selectionModel()->hasSelection()) return;
    QGuiApplication::clipboard()->setText(selection_text());
}

void TableGrid::paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) return;
    paste_text(mime->text());
}

void TableGrid::paste_text(const QString& text) {
    Cell start = cursor();
    if (start.row < 0) {
        // No cursor: the top-left data cell in view.
        const int r = rowAt(0), c = columnAt(0);
        // rowAt and columnAt give -1 when no row or column is at the top edge; the start then
        // falls back to 1.
        start = {r >= 0 ? r + 1 : 1, c >= 0 ? c + 1 : 1};
    }
    table_->write_block(start.row, start.column, split_paste_text(text));
}

void TableGrid::clear_selected_cells() {
    // The view holds data cells only: the titles in row 0 and column 0 are out of reach.
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty()) return;
    GridModel& m = table_->model();
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QModelIndex& i : cells) {
        // Cells are emptied quietly and one change notice covers their bounding rectangle, so a
        // scattered selection also reports the unselected cells between them.
        m.set_cell_quietly(i.row() + 1, i.column() + 1, QString());
        top = std::min(top, i.row() + 1);
        left = std::min(left, i.column() + 1);
        bottom = std::max(bottom, i.row() + 1);
        right = std::max(right, i.column() + 1);
    }
    m.cells_changed(top, left, bottom, right);
}

} // namespace vx
