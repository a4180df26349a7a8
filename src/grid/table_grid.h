#pragma once
// The working table: a grid of text cells whose row 0 holds the column titles and
// column 0 the row titles; data cells start at (1, 1). Positions are 0-based.
// The view keeps row 0 and column 0 in place while the cells scroll.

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

    QString get_cell(int row, int column) const;  // empty text outside the grid
    void set_cell(int row, int column, const QString& text);

    bool insert_row(std::optional<QString> title = std::nullopt, int row = -1);
    bool insert_column(std::optional<QString> title = std::nullopt, int column = -1);
    bool delete_row(int row);
    bool delete_column(int column);

    int cursor_row() const;     // -1 when there is no cursor cell
    int cursor_column() const;
    void set_cursor(int row, int column);

    void select_range(int first_row, int first_column, int last_row, int last_column);
    void select_all();
    void copy_selection();  // the selected block onto the clipboard
    void paste();           // the clipboard text from the cursor cell on

    // The copy text of the selected block (empty without a selection), and the paste of
    // a given text: the clipboard-free halves of copy_selection and paste.
    QString selection_text() const;
    void paste_text(const QString& text);

    bool set_column_width(int column, int width);
    int column_width_px(int column) const;
    void reset();

    // Loaders append many rows: between begin_bulk and end_bulk the view is not
    // refreshed row by row.
    void begin_bulk();
    void end_bulk();

    GridModel* grid_model() const;

signals:
    // Right mouse button released over the grid, at this global position.
    void context_menu_requested(const QPoint& global_pos);
};

}  // namespace vx
