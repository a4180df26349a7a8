// The view's construction, its cursor, and how the table's changes of shape and widths
// reach the cursor and the header sections.

#include "table_grid.h"

#include "grid_look.h"

#include <QHeaderView>

#include <algorithm>

namespace vx {

namespace {

// Texts measured in the fonts the view draws them in.
class ViewTextWidths : public TextWidths {
public:
    // The measurer is owned by the view through text_widths_, so the view it reads fonts from is
    // always alive while it exists.
    explicit ViewTextWidths(const QTableView& view) : view_(view) {}

    int title(const QString& text) const override {
        const QHeaderView* top = view_.horizontalHeader();
        const int margin = top->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, top);
        // A title's width is its text in the header font plus the style's header margin on both
        // sides and 2 more pixels: a text 40 wide with a margin of 3 gives 40 + 6 + 2 = 48.
        return top->fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
    }
    int cell_text(const QString& text) const override {
        // Cell texts get no margin: only the advance in the view's own font.
        return view_.fontMetrics().horizontalAdvance(text);
    }

private:
    const QTableView& view_;
};

} // namespace

// The delegated constructor finishes first; parenting the new table to the view afterwards lets Qt
// delete it with the view.
TableGrid::TableGrid(QWidget* parent) : TableGrid(*new GridTable, parent) {
    table_->setParent(this);
}

TableGrid::TableGrid(GridTable& table, QWidget* parent)
    : QTableView(parent), table_(&table), text_widths_(std::make_unique<ViewTextWidths>(*this)) {
    setModel(&table_->model());
    apply_grid_look(*this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);

    QHeaderView* top = horizontalHeader();
    // A minimum of 0 lets the stored widths and heights be applied even when they are smaller than
    // the style's usual minimum.
    top->setMinimumSectionSize(0);
    top->setDefaultSectionSize(default_col_width);
    top->setSectionResizeMode(QHeaderView::Interactive);
    top->setFixedHeight(default_row_height);
    top->setDefaultAlignment(Qt::AlignCenter);
    top->setHighlightSections(false);

    QHeaderView* side = verticalHeader();
    side->setMinimumSectionSize(0);
    side->setDefaultSectionSize(default_row_height);
    side->setSectionResizeMode(QHeaderView::Interactive);
    side->setDefaultAlignment(Qt::AlignCenter);
    side->setHighlightSections(false);

    // The table measures texts through this view's fonts until the destructor withdraws the
    // measurer.
    table_->set_text_widths(text_widths_.get());
    connect(table_, &GridTable::bulk_begins, this, &TableGrid::on_bulk_begins);
    connect(table_, &GridTable::reshaping, this, &TableGrid::on_reshaping);
    connect(table_, &GridTable::reshaped, this, &TableGrid::on_reshaped);
    connect(table_, &GridTable::column_width_set, this, &TableGrid::on_column_width_set);
    connect(&table_->model(), &GridModel::layout_reset, this, &TableGrid::apply_sizes);
    set_up_input();

    // Sizes are applied once here, so the headers start with the table's stored widths rather than
    // the defaults.
    apply_sizes();
}

TableGrid::~TableGrid() {
    // The table can outlive the view, so its signals must stop reaching this half-destroyed
    // object, and its measurer pointer is cleared just before text_widths_ deletes it, but only if
    // no other view has set its own since.
    disconnect(table_, nullptr, this, nullptr);
    if (table_->text_widths() == text_widths_.get()) table_->set_text_widths(nullptr);
}

TableGrid::Cell TableGrid::cursor() const {
    // During a bulk the view is not told of changes, so the cursor is the one recorded at its
    // start, not the view's current index.
    if (table_->in_bulk()) return bulk_cursor_;
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return {};
    // Model indexes leave out the title row and column, so model (0, 0) is cell (1, 1); with no
    // current index the result is {-1, -1}.
    return {i.row() + 1, i.column() + 1};
}

int TableGrid::cursor_row() const {
    return cursor().row;
}
int TableGrid::cursor_column() const {
    return cursor().column;
}

void TableGrid::set_cursor(int row, int column) {
    place_cursor({row, column});
}

void TableGrid::place_cursor(Cell cell) {
    // Data cells are rows 1 to row_count - 1 and columns 1 to col_count - 1: with 5 rows, rows 1
    // to 4.
    const bool data_cell = cell.row >= 1 && cell.row < table_->row_count() && cell.column >= 1 &&
                           cell.column < table_->col_count();
    if (table_->in_bulk()) {
        bulk_cursor_ = data_cell ? cell : Cell{};
        return;
    }
    if (!data_cell) {
        if (currentIndex().isValid()) selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex i = model()->index(cell.row - 1, cell.column - 1);
    // NoUpdate moves the cursor without touching the selection, and an unchanged index is not set
    // again.
    if (i != currentIndex()) selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
}

void TableGrid::on_bulk_begins() {
    bulk_cursor_ = cursor();
}

void TableGrid::on_reshaping() {
    kept_cursor_ = cursor();
    // Paired with the decrement in on_reshaped, so header resizes made while the shape changes are
    // not stored as user widths.
    ++internal_change_;
}

void TableGrid::on_reshaped(Reshape how) {
    Cell keep = kept_cursor_;
    switch (how) {
    case Reshape::RowsResized:
        reset_row_heights();
        break;
    case Reshape::ColumnsResized:
        break;
    case Reshape::RowInserted:
        selectionModel()->clearSelection();
        break;
    case Reshape::ColumnInserted:
        selectionModel()->clearSelection();
        apply_sizes(); // the new column as wide as the table made it
        break;
    case Reshape::Deleted:
        // The cursor keeps its row and column numbers; off the end it moves back to the
        // new last row or column, as it would deleting one at a time.
        selectionModel()->clearSelection();
        // For example, a cursor on row 7 after rows 5 to 9 of 10 were deleted: row_count is 5, so
        // the cursor goes to row 4; with no data row left it reaches row 0 and place_cursor
        // removes it.
        keep.row = std::min(keep.row, table_->row_count() - 1);
        keep.column = std::min(keep.column, table_->col_count() - 1);
        break;
    case Reshape::Cleared:
        reset_row_heights();
        keep = {};
        break;
    case Reshape::BulkEnded:
        // Widths and heights set during the bulk reach the view now.
        apply_sizes();
        // heights_pending_ is set when reset_row_heights was called while the bulk ran.
        if (heights_pending_) reset_row_heights();
        break;
    }
    --internal_change_;
    // The counter drops before the cursor is placed; if a bulk is still running, place_cursor
    // records the cell in bulk_cursor_ instead.
    place_cursor(keep);
}

void TableGrid::on_column_width_set(int column) {
    if (table_->in_bulk()) return;
    ++internal_change_;
    const int width = table_->column_width_px(column);
    // Column 0 is the row-title bar, whose width is the side header's fixed width; column c is
    // header section c - 1.
    if (column == 0)
        verticalHeader()->setFixedWidth(width);
    else
        horizontalHeader()->resizeSection(column - 1, width);
    --internal_change_;
}

void TableGrid::apply_sizes() {
    if (table_->in_bulk()) return;
    ++internal_change_;
    // A table with no columns gives the title bar a width of 0.
    verticalHeader()->setFixedWidth(table_->col_count() > 0 ? table_->column_width_px(0) : 0);
    QHeaderView* top = horizontalHeader();
    for (int c = 1; c < table_->col_count(); ++c) {
        const int w = table_->column_width_px(c);
        // Only sections whose size differs are resized, which avoids needless sectionResized
        // signals.
        if (top->sectionSize(c - 1) != w) top->resizeSection(c - 1, w);
    }
    --internal_change_;
}

void TableGrid::reset_row_heights() {
    // A call made during a bulk only marks the heights as pending; BulkEnded calls again and
    // resets every section to default_row_height.
    heights_pending_ = table_->in_bulk();
    if (heights_pending_) return;
    QHeaderView* side = verticalHeader();
    for (int i = 0, n = side->count(); i < n; ++i)
        if (side->sectionSize(i) != default_row_height) side->resizeSection(i, default_row_height);
}

} // namespace vx
