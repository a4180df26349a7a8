/*
 * Wraps a GridModel and adds head row and column counts, range checks on positions, and a
 * reshaping/reshaped signal pair around each change of shape. A view can save its cursor and
 * selection on reshaping and restore them on reshaped using the Reshape kind. Single cell writes
 * pass straight to the model, while block writes are stored quietly and announced once. Bulks nest
 * here on top of the model's own bulk, which is begun by the outermost begin_bulk and ended by the
 * outermost end_bulk.
 */
#include "grid_table.h"

#include <algorithm>
#include <vector>

namespace vx {

GridTable::GridTable(QObject* parent) : QObject(parent) {}

GridTable::~GridTable() = default;

void GridTable::set_head_row_count(int n) {
    // Clamped to the current row count, so the head can never claim more rows than exist.
    head_rows_ = std::clamp(n, 0, row_count());
}
void GridTable::set_head_col_count(int n) {
    head_cols_ = std::clamp(n, 0, col_count());
}

void GridTable::set_row_count(int n) {
    if (n <= 0) return;
    emit reshaping();
    model_.resize_rows(n);
    // A shrink below the head count cuts the head to the new size.
    head_rows_ = std::min(head_rows_, n);
    emit reshaped(Reshape::RowsResized);
}

void GridTable::set_col_count(int n) {
    if (n <= 0) return;
    emit reshaping();
    model_.resize_columns(n);
    head_cols_ = std::min(head_cols_, n);
    emit reshaped(Reshape::ColumnsResized);
}

void GridTable::set_cell(int row, int column, const QString& text) {
    model_.set_cell(row, column, text);
}

void GridTable::write_block(int row, int column, const QList<QStringList>& lines) {
    int last_row = -1, last_column = -1;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int r = row + int(n);
        // Lines beyond the last row are dropped, and pieces beyond the last column are dropped per
        // line.
        if (r >= row_count()) break;
        const QStringList& pieces = lines[n];
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const int c = column + int(k);
            if (c >= col_count()) break;
            model_.set_cell_quietly(r, c, pieces[k]);
            last_row = r;
            // Lines may be ragged, so the widest line sets the range. Lines of 3 and 1 pieces
            // written at (1,1) announce (1,1)-(2,3).
            last_column = std::max(last_column, c);
        }
    }
    if (last_row >= 0) model_.cells_changed(row, column, last_row, last_column);
}

bool GridTable::insert_row(std::optional<QString> title, int row) {
    // Positions inside the head, negative or past the end all append, so an insertion never lands
    // inside the head and head_rows_ stays as it is.
    if (row < 0 || row < head_rows_ || row >= row_count()) row = row_count();
    emit reshaping();
    model_.insert_row(row, title.value_or(QString()));
    emit reshaped(Reshape::RowInserted);
    return true;
}

bool GridTable::insert_column(std::optional<QString> title, int column) {
    if (column < 0 || column < head_cols_ || column >= col_count()) column = col_count();
    const QString text = title.value_or(QString());
    // Measured before reshaping; without a TextWidths this is default_col_width.
    const int width = title_width(text);
    emit reshaping();
    // Inserted columns are always centred.
    model_.insert_column(column, text, width, true);
    emit reshaped(Reshape::ColumnInserted);
    return true;
}

bool GridTable::delete_row(int row) {
    if (row < 0 || row >= row_count()) return false;
    emit reshaping();
    model_.remove_row(row);
    // Deleting a row inside the head shrinks the head by one.
    if (row < head_rows_) --head_rows_;
    emit reshaped(Reshape::Deleted);
    return true;
}

bool GridTable::delete_column(int column) {
    if (column < 0 || column >= col_count()) return false;
    emit reshaping();
    model_.remove_column(column);
    if (column < head_cols_) --head_cols_;
    emit reshaped(Reshape::Deleted);
    return true;
}

namespace {
// The distinct positions below `count`, in order.
std::vector<int> positions_inside(QList<int> list, int count) {
    std::sort(list.begin(), list.end());
    std::vector<int> out;
    for (int p : list)
        if (p >= 0 && p < count && (out.empty() || out.back() != p)) out.push_back(p);
    return out;
}
int count_below(const std::vector<int>& sorted, int limit) {
    // On a sorted list, the index of the first position at or above `limit` is the count of
    // positions below it.
    return int(std::lower_bound(sorted.begin(), sorted.end(), limit) - sorted.begin());
}
} // namespace

int GridTable::delete_rows(QList<int> rows) {
    const std::vector<int> gone = positions_inside(std::move(rows), row_count());
    if (gone.empty()) return 0;
    emit reshaping();
    model_.remove_rows(gone);
    // Only positions inside the head shrink it: head 2 with {0, 3} gone gives 1.
    head_rows_ = std::max(head_rows_ - count_below(gone, head_rows_), 0);
    emit reshaped(Reshape::Deleted);
    return int(gone.size());
}

int GridTable::delete_columns(QList<int> columns) {
    const std::vector<int> gone = positions_inside(std::move(columns), col_count());
    if (gone.empty()) return 0;
    emit reshaping();
    model_.remove_columns(gone);
    head_cols_ = std::max(head_cols_ - count_below(gone, head_cols_), 0);
    emit reshaped(Reshape::Deleted);
    return int(gone.size());
}

bool GridTable::set_column_width(int column, int width) {
    if (column < 0 || column >= col_count()) return false;
    model_.set_width(column, std::max(width, 0));
    emit column_width_set(column);
    return true;
}

int GridTable::title_width(const QString& title) const {
    return text_widths_ ? text_widths_->title(title) : default_col_width;
}

int GridTable::text_width(const QString& text) const {
    return text_widths_ ? text_widths_->cell_text(text) : 0;
}

void GridTable::reset() {
    emit reshaping();
    model_.clear();
    // min keeps the head within the current row and column counts.
    head_rows_ = std::min(1, row_count());
    head_cols_ = std::min(1, col_count());
    emit reshaped(Reshape::Cleared);
}

void GridTable::begin_bulk() {
    // The views are told before the bulk starts, while they still see the table as it is.
    if (bulk_depth_ == 0) {
        emit bulk_begins();
        // The model enters its bulk only on the outermost call, so the model's depth stays at one.
        model_.begin_bulk();
    }
    ++bulk_depth_;
}

void GridTable::end_bulk() {
    if (bulk_depth_ == 0) return;
    if (bulk_depth_ > 1) {
        --bulk_depth_;
        return;
    }
    // The model's bulk stays open, so between reshaping and model_.end_bulk the views see the
    // shape they kept.
    emit reshaping(); // still inside the bulk, as the views kept it
    // Cleared before model_.end_bulk so that anything reacting to the model's reset or
    // layout_reset sees in_bulk() false. reshaped then reports BulkEnded even when nothing
    // changed.
    bulk_depth_ = 0;
    model_.end_bulk();
    emit reshaped(Reshape::BulkEnded);
}

} // namespace vx
