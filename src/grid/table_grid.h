#pragma once
// The working table: a grid of text cells whose row 0 holds the column titles and
// column 0 the row titles; data cells start at (1, 1). Positions are 0-based.
// The view keeps row 0 and column 0 in place while the cells scroll.

#include <QAbstractItemDelegate>
#include <QList>
#include <QString>
#include <QTableView>

#include <optional>

namespace vx {

class GridModel;

class TableGrid : public QTableView {
    Q_OBJECT
public:
    explicit TableGrid(QWidget* parent = nullptr);
    ~TableGrid() override;

    // RowCount / ColCount, header row and column included. Setting cuts or extends the
    // table; a value of 0 or less is ignored.
    int row_count() const;
    void set_row_count(int n);
    int col_count() const;
    void set_col_count(int n);
    int head_row_count() const;
    void set_head_row_count(int n);
    int head_col_count() const;
    void set_head_col_count(int n);

    QString get_cell(int row, int column) const; // empty text outside the grid
    void set_cell(int row, int column, const QString& text);

    bool insert_row(std::optional<QString> title = std::nullopt, int row = -1);
    bool insert_column(std::optional<QString> title = std::nullopt, int column = -1);
    bool delete_row(int row);
    bool delete_column(int column);
    // Several rows or columns at once, with the effect of deleting them one by one: the
    // positions are those before any goes; positions outside the grid are skipped.
    // Returns how many went.
    int delete_rows(QList<int> rows);
    int delete_columns(QList<int> columns);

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

    bool set_column_width(int column, int width);
    int column_width_px(int column) const;
    // Also stands in for QAbstractItemView::reset, which the model's reset signal reaches.
    void reset() override;

    // Loaders append many rows: between begin_bulk and end_bulk the view is not
    // refreshed row by row.
    void begin_bulk();
    void end_bulk();

    GridModel* grid_model() const;

    static constexpr int default_row_height = 24; // RowHeight
    static constexpr int default_col_width = 60;  // ColWidth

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
    void apply_sizes();
    void reset_row_heights();
    void on_model_reset();
    void on_header_pressed(Qt::Orientation orientation, int section);
    void on_section_resized(Qt::Orientation orientation, int section, int size);
    // A right press at a position of the headers or cells moves the cursor there.
    void right_press_on_header(Qt::Orientation orientation, const QPoint& pos);
    void move_cursor_by_click(Cell cell);
    int title_width(const QString& title) const;
    void move_cursor_down();

    GridModel* model_;
    Cell bulk_cursor_; // the cursor while the views are not told of changes
    int head_rows_ = 1;
    int head_cols_ = 1;
    // Above 0 while the program itself reshapes the view, so the header's own size
    // changes are not taken for the user's dragging.
    int internal_change_ = 0;
    bool heights_pending_ = false; // row heights to reset when the bulk ends
};

} // namespace vx
