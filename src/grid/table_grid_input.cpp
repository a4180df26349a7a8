// The user's hands on the grid: title clicks, right clicks that move the cursor and ask
// for the menu, dragged column widths, the spreadsheet keys and editing in place.

#include "table_grid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vx {

void TableGrid::set_up_input() {
    QHeaderView* top = horizontalHeader();
    QHeaderView* side = verticalHeader();
    // A left click on a title: QTableView selects the row or column; the cursor then
    // goes to its first data cell.
    connect(top, &QHeaderView::sectionPressed, this,
            [this](int s) { on_header_pressed(Qt::Horizontal, s); });
    connect(side, &QHeaderView::sectionPressed, this,
            [this](int s) { on_header_pressed(Qt::Vertical, s); });
    connect(top, &QHeaderView::sectionResized, this,
            [this](int s, int, int size) { on_section_resized(Qt::Horizontal, s, size); });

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
}

void TableGrid::on_section_resized(Qt::Orientation orientation, int section, int size) {
    // Only the user's dragging reaches the stored widths; the table sets them itself.
    if (orientation == Qt::Horizontal && internal_change_ == 0)
        table_->model().set_width(section + 1, size);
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
    if (cell.row >= 1 && cell.row < table_->row_count() && cell.column >= 1 &&
        cell.column < table_->col_count())
        place_cursor(cell);
}

void TableGrid::move_cursor_down() {
    const QModelIndex i = currentIndex();
    if (!i.isValid() || i.row() + 1 >= model()->rowCount()) return;
    setCurrentIndex(model()->index(i.row() + 1, i.column()));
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
