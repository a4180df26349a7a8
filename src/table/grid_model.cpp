/*
 * Keeps the whole sheet as a vector of rows of GridCell, each row trimmed to its last written
 * cell, with per-column widths and centring flags held alongside. Qt views see sheet positions
 * shifted down by one, so row 0 and column 0 come out as header data. Single inserts and removals
 * away from the header use Qt's fine-grained notifications. Edits that move the header row or
 * column, multi-removals, resizes and clears go through begin_structure_reset and
 * end_structure_reset, which become a full model reset. Inside a bulk, those resets and
 * cell-change notices are only recorded in flags, and shown_rows_/shown_cols_ keep the counts the
 * views last saw until end_bulk announces everything once.
 */
#include "grid_model.h"

#include <algorithm>

namespace vx {

// Seeds one empty row plus one width and one flag, so the vectors agree with rows_ = cols_ = 1
// before any reshape.
GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {
    cells_.resize(1);
    widths_.assign(1, default_width);
    centred_.assign(1, 0);
}

QString GridModel::cell(int row, int column) const {
    // Positions outside the sheet read as empty text rather than failing.
    if (!contains(row, column)) return {};
    const Row& r = cells_[static_cast<size_t>(row)];
    // A column at or past the row's stored end was never written, so it reads as empty.
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)].text()
                                                  : QString();
}

void GridModel::set_cell_quietly(int row, int column, const QString& text) {
    if (!contains(row, column)) return;
    Row& r = cells_[static_cast<size_t>(row)];
    const auto c = static_cast<size_t>(column);
    if (c >= r.size()) {
        // Writing empty text past the row's end leaves the row short, which keeps rows trimmed; an
        // empty write inside the row stores an empty cell and does not shrink it.
        if (text.isEmpty()) return;
        // A row being filled is usually filled to its end: grow it once.
        if (r.capacity() <= c) r.reserve(static_cast<size_t>(cols_));
        // Cells between the old end and c become default, empty GridCells: a row of size 2 written
        // at column 5 grows to size 6, with columns 2 to 4 empty.
        r.resize(c + 1);
    }
    r[c] = GridCell(text);
}

void GridModel::set_cell(int row, int column, const QString& text) {
    // The range check here also keeps cells_changed from announcing a write that set_cell_quietly
    // would ignore.
    if (!contains(row, column)) return;
    set_cell_quietly(row, column, text);
    cells_changed(row, column, row, column);
}

void GridModel::cells_changed(int first_row, int first_column, int last_row, int last_column) {
    // During a bulk no signal goes out; end_bulk reads this flag and emits one dataChanged over
    // everything.
    if (in_bulk()) {
        bulk_written_ = true;
        return;
    }
    first_row = std::max(first_row, 0);
    first_column = std::max(first_column, 0);
    last_row = std::min(last_row, rows_ - 1);
    last_column = std::min(last_column, cols_ - 1);
    // The range may fall entirely outside the sheet after clamping, in which case nothing is
    // emitted.
    if (first_row > last_row || first_column > last_column) return;
    // Sheet row 0 maps to horizontal header sections, one lower. For the range (0,0)-(3,2):
    // horizontal sections 0..1, vertical sections 0..2, and data indexes (0,0)-(2,1).
    if (first_row == 0 && last_column >= 1)
        emit headerDataChanged(Qt::Horizontal, std::max(first_column, 1) - 1, last_column - 1);
    if (first_column == 0 && last_row >= 1)
        emit headerDataChanged(Qt::Vertical, std::max(first_row, 1) - 1, last_row - 1);
    const int r0 = std::max(first_row, 1), c0 = std::max(first_column, 1);
    if (r0 <= last_row && c0 <= last_column)
        emit dataChanged(index(r0 - 1, c0 - 1), index(last_row - 1, last_column - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::begin_structure_reset() {
    // Inside a bulk the views are not reset now; the flag makes end_bulk do one reset for all the
    // reshapes.
    if (in_bulk())
        bulk_reshaped_ = true;
    else
        beginResetModel();
}

void GridModel::end_structure_reset() {
    if (!in_bulk()) finish_reset();
}

void GridModel::finish_reset() {
    // The shown counts must change before endResetModel, because the views query
    // rowCount/columnCount as the reset ends.
    shown_rows_ = rows_;
    shown_cols_ = cols_;
    endResetModel();
    emit layout_reset();
}

void GridModel::insert_row(int at, const QString& title) {
    // A new data row below an existing header row is an ordinary insertion for the views;
    // anything that moves row 0 changes the headers and resets them.
    const bool plain = at >= 1 && !in_bulk();
    // The insertion at sheet row `at` is view row at - 1. Appending at rows_ is also plain, while
    // at == 0 shifts the header row and so resets.
    if (plain)
        beginInsertRows({}, at - 1, at - 1);
    else
        begin_structure_reset();
    cells_.insert(cells_.begin() + at, Row());
    ++rows_;
    // Runs after ++rows_ so that contains() accepts the new row. An empty title writes nothing and
    // the row stays empty.
    set_cell_quietly(at, 0, title);
    if (plain) {
        // Updated before endInsertRows so the view's count includes the new row when it is
        // notified. The bulk path leaves shown_rows_ alone.
        shown_rows_ = rows_;
        endInsertRows();
    } else {
        end_structure_reset();
    }
}

void GridModel::insert_column(int at, const QString& title, int width, bool centred) {
    const bool plain = at >= 1 && !in_bulk();
    if (plain)
        beginInsertColumns({}, at - 1, at - 1);
    else
        begin_structure_reset();
    for (Row& r : cells_)
        if (static_cast<size_t>(at) < r.size()) r.insert(r.begin() + at, GridCell());
    // widths_ and centred_ stay parallel to the columns, so both shift at the same position.
    widths_.insert(widths_.begin() + at, width);
    centred_.insert(centred_.begin() + at, centred ? 1 : 0);
    ++cols_;
    set_cell_quietly(0, at, title);
    if (plain) {
        shown_cols_ = cols_;
        endInsertColumns();
    } else {
        end_structure_reset();
    }
}

void GridModel::remove_row(int row) {
    // Removing sheet row 0 changes which row holds the column titles, so it resets instead.
    const bool plain = row >= 1 && !in_bulk();
    if (plain)
        beginRemoveRows({}, row - 1, row - 1);
    else
        begin_structure_reset();
    cells_.erase(cells_.begin() + row);
    --rows_;
    if (plain) {
        shown_rows_ = rows_;
        endRemoveRows();
    } else {
        end_structure_reset();
    }
}

void GridModel::remove_column(int column) {
    const bool plain = column >= 1 && !in_bulk();
    if (plain)
        beginRemoveColumns({}, column - 1, column - 1);
    else
        begin_structure_reset();
    for (Row& r : cells_)
        if (static_cast<size_t>(column) < r.size()) r.erase(r.begin() + column);
    widths_.erase(widths_.begin() + column);
    centred_.erase(centred_.begin() + column);
    --cols_;
    if (plain) {
        shown_cols_ = cols_;
        endRemoveColumns();
    } else {
        end_structure_reset();
    }
}

void GridModel::remove_rows(const std::vector<int>& rows) {
    if (rows.empty()) return;
    // A single position takes the plain path so views can get a row removal instead of a reset.
    if (rows.size() == 1) return remove_row(rows.front());
    std::vector<char> gone(static_cast<size_t>(rows_), 0);
    for (int r : rows)
        gone[static_cast<size_t>(r)] = 1;
    begin_structure_reset();
    size_t kept = 0;
    // Stable compaction in one pass. With rows_ = 6 and {2, 4} gone, rows 0, 1, 3 and 5 move to
    // 0..3 and rows_ becomes 4.
    for (size_t r = 0; r < cells_.size(); ++r) {
        if (gone[r]) continue;
        if (kept != r) cells_[kept] = std::move(cells_[r]); // never onto itself
        ++kept;
    }
    cells_.resize(kept);
    rows_ = int(kept);
    end_structure_reset();
}

void GridModel::remove_columns(const std::vector<int>& columns) {
    if (columns.empty()) return;
    // As with rows, one position goes through remove_column for its fine-grained notification.
    if (columns.size() == 1) return remove_column(columns.front());
    std::vector<char> gone(static_cast<size_t>(cols_), 0);
    for (int c : columns)
        gone[static_cast<size_t>(c)] = 1;
    // Works on any of the per-column vectors. `gone` is indexed by column, and a row shorter than
    // cols_ only reads indexes inside its own size.
    auto compact = [&gone](auto& list) {
        size_t kept = 0;
        for (size_t c = 0; c < list.size(); ++c) {
            if (gone[c]) continue;
            if (kept != c) list[kept] = std::move(list[c]);
            ++kept;
        }
        list.resize(kept);
    };
    begin_structure_reset();
    for (Row& r : cells_)
        compact(r);
    compact(widths_);
    compact(centred_);
    // Taken from widths_ after compaction, which holds exactly one entry per column.
    cols_ = int(widths_.size());
    end_structure_reset();
}

void GridModel::resize_rows(int rows) {
    begin_structure_reset();
    // New rows are empty vectors, and a shrink drops the rows past the new end.
    cells_.resize(static_cast<size_t>(rows));
    rows_ = rows;
    end_structure_reset();
}

void GridModel::resize_columns(int columns) {
    begin_structure_reset();
    for (Row& r : cells_)
        if (r.size() > static_cast<size_t>(columns)) r.resize(static_cast<size_t>(columns));
    cols_ = columns;
    // Every width goes back to the default. Centring flags keep their existing values, and new
    // columns are not centred.
    widths_.assign(static_cast<size_t>(columns), default_width);
    centred_.resize(static_cast<size_t>(columns), 0);
    end_structure_reset();
}

void GridModel::clear() {
    begin_structure_reset();
    for (Row& r : cells_)
        Row().swap(r);
    widths_.assign(static_cast<size_t>(cols_), default_width);
    centred_.assign(static_cast<size_t>(cols_), 0);
    end_structure_reset();
}

int GridModel::width(int column) const {
    // Outside the columns the width is 0.
    return column >= 0 && column < cols_ ? widths_[static_cast<size_t>(column)] : 0;
}

void GridModel::set_width(int column, int width) {
    if (column >= 0 && column < cols_) widths_[static_cast<size_t>(column)] = width;
}

bool GridModel::centred(int column) const {
    return column >= 0 && column < cols_ && centred_[static_cast<size_t>(column)];
}

void GridModel::begin_bulk() {
    // Only the outermost begin_bulk clears the flags, so changes made in nested bulks all count at
    // the end.
    if (bulk_depth_++ == 0) {
        bulk_reshaped_ = false;
        bulk_written_ = false;
    }
}

bool GridModel::end_bulk() {
    // An unmatched end, and an inner end of a nested bulk, both return false without signalling.
    if (bulk_depth_ == 0 || --bulk_depth_ > 0) return false;
    if (bulk_reshaped_) {
        // The views still hold the pre-bulk shape through shown_rows_/shown_cols_; finish_reset
        // brings those up to date within this reset.
        beginResetModel();
        finish_reset();
        return true;
    }
    if (bulk_written_) {
        // No reshape happened, so the shown counts equal the real ones. A single span covers every
        // data cell and both headers.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                             {Qt::DisplayRole, Qt::EditRole});
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }
    return false;
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // The header row is not a view row: a sheet of 1 row shows 0 rows, and never fewer than 0.
    return parent.isValid() ? 0 : std::max(shown_rows_ - 1, 0);
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(shown_cols_ - 1, 0);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The view index is shifted by one to reach the sheet cell.
    const int row = index.row() + 1, column = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(row, column);
    case Qt::TextAlignmentRole:
        return centred(column) ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // The role check ensures only EditRole writes go through; set_cell both stores the text and
    // notifies the views.
    set_cell(index.row() + 1, index.column() + 1, value.toString());
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    // Horizontal section s is sheet column s + 1 of the title row, and vertical section s is sheet
    // row s + 1 of the title column.
    return orientation == Qt::Horizontal ? cell(0, section + 1) : cell(section + 1, 0);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace vx
