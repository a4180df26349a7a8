#pragma once
// The working table: a grid of text cells whose row 0 holds the column titles and
// column 0 the row titles; data cells start at (1, 1). Positions are 0-based.
//
// Everything the loaders, the exports and the grid's commands do to the table happens
// here, without a window. A view that shows the table (TableGrid) keeps its cursor,
// selection and section sizes in step through the signals.

#include "table/grid_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// Pixel widths of texts as they are drawn where the table is shown. The view lends its
// own; a table nobody shows has none.
class TextWidths {
public:
    virtual ~TextWidths() = default;
    // A column title with the header's margins.
    virtual int title(const QString& text) const = 0;
    // A cell's text alone, without margins.
    virtual int cell_text(const QString& text) const = 0;
};

// What a change of shape was, so that a view can tell where its cursor goes.
enum class Reshape {
    RowsResized,    // the row count was set
    ColumnsResized, // the column count was set
    RowInserted,
    ColumnInserted,
    Deleted,   // one or more rows or columns
    Cleared,   // reset: every cell emptied, every width back to the default
    BulkEnded, // the changes made since begin_bulk are shown now
};

class GridTable : public QObject {
    Q_OBJECT
public:
    static constexpr int default_col_width = GridModel::default_width; // ColWidth

    explicit GridTable(QObject* parent = nullptr);
    ~GridTable() override;

    // RowCount / ColCount, header row and column included. Setting cuts or extends the
    // table; a value of 0 or less is ignored.
    int row_count() const { return model_.sheet_rows(); }
    void set_row_count(int n);
    int col_count() const { return model_.sheet_cols(); }
    void set_col_count(int n);
    int head_row_count() const { return head_rows_; }
    void set_head_row_count(int n);
    int head_col_count() const { return head_cols_; }
    void set_head_col_count(int n);

    QString get_cell(int row, int column) const { return model_.cell(row, column); }
    void set_cell(int row, int column, const QString& text);
    // Lines of cells from (row, column) on; what lies past the last row or column is
    // dropped: the table never grows by writing.
    void write_block(int row, int column, const QList<QStringList>& lines);

    // A position inside the header, outside the table or left out appends. Inserting
    // always succeeds; deleting fails for a position outside the table.
    bool insert_row(std::optional<QString> title = std::nullopt, int row = -1);
    bool insert_column(std::optional<QString> title = std::nullopt, int column = -1);
    bool delete_row(int row);
    bool delete_column(int column);
    // Several rows or columns at once, with the effect of deleting them one by one: the
    // positions are those before any goes; positions outside the table are skipped.
    // Returns how many went.
    int delete_rows(QList<int> rows);
    int delete_columns(QList<int> columns);

    // Widths in pixels; column 0 is the row-title column. A new column is as wide as its
    // title where a view measures it, default_col_width where none does.
    bool set_column_width(int column, int width);
    int column_width_px(int column) const { return model_.width(column); }
    // How wide `text` is drawn in a cell, 0 where no view measures it.
    int text_width(const QString& text) const;
    void set_text_widths(const TextWidths* widths) { text_widths_ = widths; }
    const TextWidths* text_widths() const { return text_widths_; }

    // Empties every cell and puts every width back to the default; the shape stays and
    // the head counts go back to one row and one column.
    void reset();

    // Loaders write many rows: between begin_bulk and end_bulk the views are not told of
    // each change, only once at the end. Bulks nest.
    void begin_bulk();
    void end_bulk();
    bool in_bulk() const { return bulk_depth_ > 0; }

    GridModel& model() { return model_; }
    const GridModel& model() const { return model_; }

signals:
    // Before the outermost begin_bulk takes effect.
    void bulk_begins();
    // Around every change of shape.
    void reshaping();
    void reshaped(vx::Reshape how);
    void column_width_set(int column);

private:
    int title_width(const QString& title) const;

    GridModel model_;
    const TextWidths* text_widths_ = nullptr;
    int head_rows_ = 1;
    int head_cols_ = 1;
    int bulk_depth_ = 0;
};

} // namespace vx
