#include "table_grid.h"

#include "grid_clipboard.h"
#include "grid_model.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vx {

namespace {

const QColor kLineColor(192, 192, 192);
const QColor kSelectionColor(48, 137, 202);
const QColor kCursorTextColor(Qt::red);

// Draws the grid lines in the grid's own colour.
class GridLineStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Table_GridLineColor) return int(kLineColor.rgba());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Writes the cursor cell's text in red, selected or not.
class CursorCellDelegate : public QStyledItemDelegate {
public:
    explicit CursorCellDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index == view_->currentIndex()) {
            option->palette.setColor(QPalette::Text, kCursorTextColor);
            option->palette.setColor(QPalette::HighlightedText, kCursorTextColor);
        }
    }

private:
    QTableView* view_;
};

} // namespace

TableGrid::TableGrid(QWidget* parent) : QTableView(parent), model_(new GridModel(this)) {
    setModel(model_);

    auto* style = new GridLineStyle;
    style->setParent(this);
    setStyle(style);
    setItemDelegate(new CursorCellDelegate(this));

    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Highlight, kSelectionColor);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);

    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);

    QHeaderView* top = horizontalHeader();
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

    // A left click on a title: QTableView selects the row or column; the cursor then
    // goes to its first data cell.
    connect(top, &QHeaderView::sectionPressed, this,
            [this](int s) { on_header_pressed(Qt::Horizontal, s); });
    connect(side, &QHeaderView::sectionPressed, this,
            [this](int s) { on_header_pressed(Qt::Vertical, s); });
    connect(top, &QHeaderView::sectionResized, this,
            [this](int s, int, int size) { on_section_resized(Qt::Horizontal, s, size); });
    connect(model_, &GridModel::layout_reset, this, &TableGrid::on_model_reset);

    // Right clicks are ours everywhere over the grid: they move the cursor and, on
    // release, ask for the pop-up menu.
    for (QWidget* w : {viewport(), top->viewport(), side->viewport()}) {
        w->installEventFilter(this);
        w->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    if (auto* corner = findChild<QAbstractButton*>()) {
        corner->installEventFilter(this);
        corner->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    setContextMenuPolicy(Qt::PreventContextMenu);

    apply_sizes();
}

TableGrid::~TableGrid() = default;

GridModel* TableGrid::grid_model() const {
    return model_;
}

int TableGrid::row_count() const {
    return model_->sheet_rows();
}
int TableGrid::col_count() const {
    return model_->sheet_cols();
}
int TableGrid::head_row_count() const {
    return head_rows_;
}
int TableGrid::head_col_count() const {
    return head_cols_;
}

void TableGrid::set_head_row_count(int n) {
    head_rows_ = std::clamp(n, 0, row_count());
}
void TableGrid::set_head_col_count(int n) {
    head_cols_ = std::clamp(n, 0, col_count());
}

void TableGrid::set_row_count(int n) {
    if (n <= 0) return;
    const Cell keep = cursor();
    ++internal_change_;
    model_->resize_rows(n);
    head_rows_ = std::min(head_rows_, n);
    reset_row_heights();
    --internal_change_;
    place_cursor(keep);
}

void TableGrid::set_col_count(int n) {
    if (n <= 0) return;
    const Cell keep = cursor();
    ++internal_change_;
    model_->resize_columns(n);
    head_cols_ = std::min(head_cols_, n);
    --internal_change_;
    place_cursor(keep);
}

QString TableGrid::get_cell(int row, int column) const {
    return model_->cell(row, column);
}

void TableGrid::set_cell(int row, int column, const QString& text) {
    model_->set_cell(row, column, text);
}

TableGrid::Cell TableGrid::cursor() const {
    if (model_->in_bulk()) return bulk_cursor_;
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return {};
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
    const bool data_cell =
        cell.row >= 1 && cell.row < row_count() && cell.column >= 1 && cell.column < col_count();
    if (model_->in_bulk()) {
        bulk_cursor_ = data_cell ? cell : Cell{};
        return;
    }
    if (!data_cell) {
        if (currentIndex().isValid()) selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex i = model_->index(cell.row - 1, cell.column - 1);
    if (i != currentIndex()) selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
}

bool TableGrid::insert_row(std::optional<QString> title, int row) {
    if (row < 0 || row < head_rows_ || row >= row_count()) row = row_count();
    const Cell keep = cursor();
    selectionModel()->clearSelection();
    ++internal_change_;
    model_->insert_row(row, title.value_or(QString()));
    --internal_change_;
    place_cursor(keep);
    return true;
}

bool TableGrid::insert_column(std::optional<QString> title, int column) {
    if (column < 0 || column < head_cols_ || column >= col_count()) column = col_count();
    const Cell keep = cursor();
    selectionModel()->clearSelection();
    const QString text = title.value_or(QString());
    const int width = title_width(text);
    ++internal_change_;
    model_->insert_column(column, text, width, true);
    if (column >= 1 && !model_->in_bulk()) horizontalHeader()->resizeSection(column - 1, width);
    --internal_change_;
    place_cursor(keep);
    return true;
}

bool TableGrid::delete_row(int row) {
    if (row < 0 || row >= row_count()) return false;
    Cell keep = cursor();
    selectionModel()->clearSelection();
    ++internal_change_;
    model_->remove_row(row);
    --internal_change_;
    if (row < head_rows_) --head_rows_;
    // The cursor keeps its row number; off the end it moves up to the new last row.
    if (keep.row >= row_count()) keep.row = row_count() - 1;
    place_cursor(keep);
    return true;
}

bool TableGrid::delete_column(int column) {
    if (column < 0 || column >= col_count()) return false;
    Cell keep = cursor();
    selectionModel()->clearSelection();
    ++internal_change_;
    model_->remove_column(column);
    --internal_change_;
    if (column < head_cols_) --head_cols_;
    if (keep.column >= col_count()) keep.column = col_count() - 1;
    place_cursor(keep);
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
    return int(std::lower_bound(sorted.begin(), sorted.end(), limit) - sorted.begin());
}
} // namespace

int TableGrid::delete_rows(QList<int> rows) {
    const std::vector<int> gone = positions_inside(std::move(rows), row_count());
    if (gone.empty()) return 0;
    Cell keep = cursor();
    selectionModel()->clearSelection();
    ++internal_change_;
    model_->remove_rows(gone);
    --internal_change_;
    head_rows_ = std::max(head_rows_ - count_below(gone, head_rows_), 0);
    // One by one, the cursor would slide up with each shorter grid; it ends at the same
    // place.
    if (keep.row >= row_count()) keep.row = row_count() - 1;
    place_cursor(keep);
    return int(gone.size());
}

int TableGrid::delete_columns(QList<int> columns) {
    const std::vector<int> gone = positions_inside(std::move(columns), col_count());
    if (gone.empty()) return 0;
    Cell keep = cursor();
    selectionModel()->clearSelection();
    ++internal_change_;
    model_->remove_columns(gone);
    --internal_change_;
    head_cols_ = std::max(head_cols_ - count_below(gone, head_cols_), 0);
    if (keep.column >= col_count()) keep.column = col_count() - 1;
    place_cursor(keep);
    return int(gone.size());
}

void TableGrid::select_range(int first_row, int first_column, int last_row, int last_column) {
    if (first_row == -1 && first_column == -1 && last_row == -1 && last_column == -1) {
        selectionModel()->clearSelection();
        return;
    }
    // Indexes in the header (or before it) are raised to the first data cell.
    auto raise = [](int v) { return std::max(v, 1); };
    int r0 = raise(std::min(first_row, last_row)), r1 = raise(std::max(first_row, last_row));
    int c0 = raise(std::min(first_column, last_column));
    int c1 = raise(std::max(first_column, last_column));
    r1 = std::min(r1, row_count() - 1);
    c1 = std::min(c1, col_count() - 1);
    if (r0 > r1 || c0 > c1) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->select(
        QItemSelection(model_->index(r0 - 1, c0 - 1), model_->index(r1 - 1, c1 - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void TableGrid::select_all() {
    select_range(1, 1, row_count() - 1, col_count() - 1);
}

QString TableGrid::selection_text() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return {};
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& r : selection) {
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    if (bottom < top || right < left) return {};
    const bool whole_block = selection.size() == 1;
    return format_copy_text(
        bottom - top + 1, right - left + 1,
        [&](int r, int c) { return model_->cell(top + r + 1, left + c + 1); },
        [&](int r, int c) {
            return whole_block || selection.contains(model_->index(top + r, left + c));
        });
}

void TableGrid::copy_selection() {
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
        start = {r >= 0 ? r + 1 : 1, c >= 0 ? c + 1 : 1};
    }
    const QList<QStringList> lines = split_paste_text(text);
    int last_row = -1, last_column = -1;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int row = start.row + int(n);
        if (row >= row_count()) break;
        const QStringList& pieces = lines[n];
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const int column = start.column + int(k);
            if (column >= col_count()) break;
            model_->set_cell_quietly(row, column, pieces[k]);
            last_row = row;
            last_column = std::max(last_column, column);
        }
    }
    if (last_row >= 0) model_->cells_changed(start.row, start.column, last_row, last_column);
}

bool TableGrid::set_column_width(int column, int width) {
    if (column < 0 || column >= col_count()) return false;
    width = std::max(width, 0);
    model_->set_width(column, width);
    if (model_->in_bulk()) return true;
    ++internal_change_;
    if (column == 0)
        verticalHeader()->setFixedWidth(width);
    else
        horizontalHeader()->resizeSection(column - 1, width);
    --internal_change_;
    return true;
}

int TableGrid::column_width_px(int column) const {
    return model_->width(column);
}

void TableGrid::reset() {
    // QAbstractItemView::reset shares this name: when the model announces a reset, the
    // view's own bookkeeping runs, not the grid operation.
    if (model_->resetting()) {
        QTableView::reset();
        return;
    }
    ++internal_change_;
    model_->clear();
    head_rows_ = std::min(1, row_count());
    head_cols_ = std::min(1, col_count());
    reset_row_heights();
    --internal_change_;
    if (model_->in_bulk())
        bulk_cursor_ = {};
    else
        selectionModel()->clearCurrentIndex();
}

void TableGrid::begin_bulk() {
    if (!model_->in_bulk()) bulk_cursor_ = cursor();
    model_->begin_bulk();
}

void TableGrid::end_bulk() {
    if (!model_->in_bulk()) return;
    const Cell keep = bulk_cursor_;
    ++internal_change_;
    model_->end_bulk();
    --internal_change_;
    if (model_->in_bulk()) return;
    // Widths and heights set during the bulk reach the view now.
    apply_sizes();
    if (heights_pending_) reset_row_heights();
    place_cursor(keep);
}

void TableGrid::on_model_reset() {
    apply_sizes();
}

void TableGrid::apply_sizes() {
    if (model_->in_bulk()) return;
    ++internal_change_;
    verticalHeader()->setFixedWidth(col_count() > 0 ? model_->width(0) : 0);
    QHeaderView* top = horizontalHeader();
    for (int c = 1; c < col_count(); ++c) {
        const int w = model_->width(c);
        if (top->sectionSize(c - 1) != w) top->resizeSection(c - 1, w);
    }
    --internal_change_;
}

void TableGrid::reset_row_heights() {
    heights_pending_ = model_->in_bulk();
    if (heights_pending_) return;
    QHeaderView* side = verticalHeader();
    for (int i = 0, n = side->count(); i < n; ++i)
        if (side->sectionSize(i) != default_row_height) side->resizeSection(i, default_row_height);
}

void TableGrid::on_section_resized(Qt::Orientation orientation, int section, int size) {
    // Only the user's dragging reaches the stored widths; the program sets them itself.
    if (orientation == Qt::Horizontal && internal_change_ == 0)
        model_->set_width(section + 1, size);
}

void TableGrid::on_header_pressed(Qt::Orientation orientation, int section) {
    if (orientation == Qt::Horizontal)
        move_cursor_by_click({1, section + 1});
    else
        move_cursor_by_click({section + 1, 1});
}

void TableGrid::right_press_on_header(Qt::Orientation orientation, const QPoint& pos) {
    QHeaderView* header = orientation == Qt::Horizontal ? horizontalHeader() : verticalHeader();
    const int section = header->logicalIndexAt(pos);
    if (section < 0) return; // beside the titles: the cursor stays
    if (orientation == Qt::Horizontal)
        move_cursor_by_click({1, section + 1});
    else
        move_cursor_by_click({section + 1, 1});
}

void TableGrid::move_cursor_by_click(Cell cell) {
    // A click that finds no data cell (a grid without data rows or columns) leaves the
    // cursor where it was.
    if (cell.row >= 1 && cell.row < row_count() && cell.column >= 1 && cell.column < col_count())
        place_cursor(cell);
}

int TableGrid::title_width(const QString& title) const {
    const QHeaderView* top = horizontalHeader();
    const int margin = top->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, top);
    return top->fontMetrics().horizontalAdvance(title) + 2 * margin + 2;
}

void TableGrid::move_cursor_down() {
    const QModelIndex i = currentIndex();
    if (!i.isValid() || i.row() + 1 >= model_->rowCount()) return;
    setCurrentIndex(model_->index(i.row() + 1, i.column()));
}

bool TableGrid::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ContextMenu) return true;
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QTableView::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::RightButton) return QTableView::eventFilter(watched, event);

    if (type == QEvent::MouseButtonRelease) {
        emit context_menu_requested(me->globalPosition().toPoint());
        return true;
    }
    const QPoint pos = me->position().toPoint();
    if (watched == viewport()) {
        // The clicked cell becomes the cursor; the selection stays, so a block can be
        // copied through the menu.
        const QModelIndex i = indexAt(pos);
        if (i.isValid()) place_cursor({i.row() + 1, i.column() + 1});
    } else if (watched == horizontalHeader()->viewport()) {
        right_press_on_header(Qt::Horizontal, pos);
    } else if (watched == verticalHeader()->viewport()) {
        right_press_on_header(Qt::Vertical, pos);
    } else {
        move_cursor_by_click({1, 1}); // the corner
    }
    return true;
}

void TableGrid::keyPressEvent(QKeyEvent* event) {
    if (state() != QAbstractItemView::EditingState) {
        // The keys of every spreadsheet. The view's own Ctrl+C would copy the cursor cell
        // alone, and its Ctrl+A would select without the grid knowing.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            move_cursor_down();
        } else if (event->matches(QKeySequence::Copy)) {
            copy_selection();
        } else if (event->matches(QKeySequence::Paste)) {
            paste();
        } else if (event->matches(QKeySequence::SelectAll)) {
            select_all();
        } else if (event->matches(QKeySequence::Delete)) {
            clear_selected_cells();
        } else {
            QTableView::keyPressEvent(event);
            return;
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TableGrid::clear_selected_cells() {
    // The view holds data cells only: the titles in row 0 and column 0 are out of reach.
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty()) return;
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QModelIndex& i : cells) {
        model_->set_cell_quietly(i.row() + 1, i.column() + 1, QString());
        top = std::min(top, i.row() + 1);
        left = std::min(left, i.column() + 1);
        bottom = std::max(bottom, i.row() + 1);
        right = std::max(right, i.column() + 1);
    }
    model_->cells_changed(top, left, bottom, right);
}

void TableGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache) move_cursor_down();
}

void TableGrid::focusInEvent(QFocusEvent* event) {
    // Qt gives a view without a current cell one on focus; the grid keeps "no cursor"
    // until the user or the program places one.
    const bool had_cursor = currentIndex().isValid();
    QTableView::focusInEvent(event);
    if (!had_cursor && currentIndex().isValid() && event->reason() != Qt::MouseFocusReason)
        selectionModel()->clearCurrentIndex();
}

} // namespace vx
