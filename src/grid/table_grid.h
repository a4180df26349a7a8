#pragma once
// The view of the working table (GridTable): row 0 and column 0 shown as fixed title
// bars that stay in place while the cells scroll, a cursor cell, a selection, editing in
// place, the clipboard and the grid's colours. What the table holds and how it changes
// shape is the table's; the view only keeps its cursor and sizes in step.

#include "table/grid_table.h"

#include <QAbstractItemDelegate>
#include <QString>
#include <QTableView>

#include <memory>

namespace vx {

class TableGrid : public QTableView {
    Q_OBJECT
public:
    // Shows a table of its own.
    explicit TableGrid(QWidget* parent = nullptr);
    // Shows `table`, which outlives the view.
    explicit TableGrid(GridTable& table, QWidget* parent = nullptr);
    ~TableGrid() override;

    GridTable& table() { return *table_; }
    const GridTable& table() const { return *table_; }

    int cursor_row() const; // -1 when there is no cursor cell
    int cursor_column() const;
    void set_cursor(int row, int column);

    void select_range(int first_row, int first_column, int last_row, int last_column);
    void select_all();
    void copy_selection();       // the selected block onto the clipboard
    void paste();                // the clipboard text from the cursor cell on
    void clear_selected_cells(); // empties the selected data cells; titles stay

    // The copy text of the selected block (empty without a selection), and the paste of
    // a given text: the clipboard-free halves of copy_selection and paste.
    QString selection_text() const;
    void paste_text(const QString& text);

    static constexpr int default_row_height = 24;                          // RowHeight
    static constexpr int default_col_width = GridTable::default_col_width; // ColWidth

signals:
    // Right mouse button released over the grid, at this global position.
    void context_menu_requested(const QPoint& global_pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    struct Cell {
        int row = -1;
        int column = -1;
    };
    Cell cursor() const;
    // Puts the cursor on a data cell, or removes it when (row, column) is not one.
    void place_cursor(Cell cell);

    // The table's changes, as they reach the view.
    void on_bulk_begins();
    void on_reshaping();
    void on_reshaped(Reshape how);
    void on_column_width_set(int column);
    void apply_sizes();
    void reset_row_heights();

    // The user's clicks, drags and keys.
    void set_up_input();
    void on_header_pressed(Qt::Orientation orientation, int section);
    void on_section_resized(Qt::Orientation orientation, int section, int size);
    // A right press at a position of the headers or cells moves the cursor there.
    void right_press_on_header(Qt::Orientation orientation, const QPoint& pos);
    void move_cursor_by_click(Cell cell);
    void move_cursor_down();

    GridTable* table_;
    std::unique_ptr<TextWidths> text_widths_;
    Cell bulk_cursor_; // the cursor while the view is not told of changes
    Cell kept_cursor_; // the cursor before the change of shape under way
    // Above 0 while the table reshapes the view, so the header's own size changes are
    // not taken for the user's dragging.
    int internal_change_ = 0;
    bool heights_pending_ = false; // row heights to reset when the bulk ends
};

} // namespace vx
