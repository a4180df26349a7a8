#pragma once
// The storage behind GridTable: the whole sheet, header row and column included, with
// each column's width and alignment. Qt's views see only the data cells: view row i is
// sheet row i + 1 and view column j is sheet column j + 1; row 0 and column 0 come out
// as header data.
//
// Between begin_bulk and end_bulk the model changes silently and keeps showing the
// views the shape it had when the bulk began; end_bulk tells them once.

#include "table/grid_cell.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace vx {

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int default_width = 60;

    explicit GridModel(QObject* parent = nullptr);

    int sheet_rows() const { return rows_; }
    int sheet_cols() const { return cols_; }
    bool contains(int row, int column) const {
        return row >= 0 && row < rows_ && column >= 0 && column < cols_;
    }

    QString cell(int row, int column) const;
    void set_cell(int row, int column, const QString& text);
    // Writes without telling the views; the caller announces the block with cells_changed.
    void set_cell_quietly(int row, int column, const QString& text);
    void cells_changed(int first_row, int first_column, int last_row, int last_column);

    // Structural changes; positions are already checked by the caller (0 <= at <= count).
    void insert_row(int at, const QString& title);
    void insert_column(int at, const QString& title, int width, bool centred);
    void remove_row(int row);
    void remove_column(int column);
    // Several at once, in one pass; the positions are distinct and inside the sheet.
    void remove_rows(const std::vector<int>& rows);
    void remove_columns(const std::vector<int>& columns);
    // Cut or extend the sheet. Every column width goes back to default_width when the
    // column count is set.
    void resize_rows(int rows);
    void resize_columns(int columns);
    // Empties every cell and puts every width back to default_width.
    void clear();

    int width(int column) const;
    void set_width(int column, int width);
    bool centred(int column) const;

    void begin_bulk();
    // True when the shape changed during the bulk (the views were reset).
    bool end_bulk();
    bool in_bulk() const { return bulk_depth_ > 0; }

    // Qt's side.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The views were reset: sizes must be applied again.
    void layout_reset();

private:
    // A row keeps only up to its last written cell; cells past its end are empty.
    using Row = std::vector<GridCell>;

    void begin_structure_reset();
    void end_structure_reset();
    void finish_reset();

    std::vector<Row> cells_;
    int rows_ = 1;
    int cols_ = 1;
    std::vector<int> widths_;
    std::vector<char> centred_;

    // What the views were last told; differs from rows_/cols_ only during a bulk.
    int shown_rows_ = 1;
    int shown_cols_ = 1;
    int bulk_depth_ = 0;
    bool bulk_reshaped_ = false;
    bool bulk_written_ = false;
};

} // namespace vx
