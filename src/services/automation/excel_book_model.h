#pragma once
// The workbooks of the built-in spreadsheet server, held in memory while an export
// builds them: cell values and the number formats given to ranges.

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace vx {

// A block of cell texts to paste, row by row; what the grid hands over in place of the
// clipboard.
struct PasteBlock {
    int rows = 0;
    int columns = 0;
    std::vector<QString> cells; // rows * columns, row-major
    const QString& at(int r, int c) const { return cells[size_t(r) * size_t(columns) + size_t(c)]; }
};
using PasteBlockPtr = std::shared_ptr<const PasteBlock>;

struct CellArea {
    int first_row = 1, first_column = 1, last_row = 1, last_column = 1; // 1-based, inclusive
    long long cell_count() const {
        return (long long)(last_row - first_row + 1) * (last_column - first_column + 1);
    }
};

class SheetModel {
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    struct Cell {
        enum Kind : unsigned char { Empty, Text, Number };
        QString text;
        double number = 0;
        Kind kind = Empty;
    };

    explicit SheetModel(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    // The number format of a cell: the last one given to a range holding it.
    QString number_format(int row, int column) const;
    void set_number_format(const CellArea& area, const QString& format);
    const std::vector<std::pair<CellArea, QString>>& format_areas() const { return formats_; }

    // A value put into cells: numbers stay numbers, anything else is stored as text,
    // an empty or invalid value empties the cells. False when the area is too large to hold.
    bool set_value(const CellArea& area, const QVariant& value);
    QVariant value(int row, int column) const;

    // Pastes the block with its top-left cell at (row, column), as a paste of text does:
    // cells formatted "@" take the text as it stands, other cells a number when the text
    // reads as one; empty texts give empty cells. False when the block does not fit.
    bool paste(int row, int column, const PasteBlock& block);

    int used_rows() const { return int(rows_.size()); }
    int used_columns() const { return used_columns_; }
    // Null when the cell was never written.
    const Cell* cell(int row, int column) const;

private:
    Cell& cell_for_write(int row, int column);
    QString name_;
    std::vector<std::vector<Cell>> rows_; // rows_[r - 1][c - 1]
    int used_columns_ = 0;
    std::vector<std::pair<CellArea, QString>> formats_;
};

struct BookModel {
    QString name; // 工作簿1, 工作簿2, ...
    std::vector<std::unique_ptr<SheetModel>> sheets;
    bool presented = false; // written out and handed to the desktop
};

bool is_valid_area(const CellArea& a);

} // namespace vx

Q_DECLARE_METATYPE(vx::PasteBlockPtr)

namespace vx {
// Writes the workbook as a new .xlsx file: text cells as text, numbers as numbers, the
// "@" format on the cells that carry it. A text longer than a cell holds is cut, and its
// cell named in `cut_cells` ("B7（40000 字符）"). False with a reason on failure, and then
// no file is left.
bool write_book_xlsx(const BookModel& book, const QString& path, QString* error,
                     QStringList* cut_cells = nullptr);
} // namespace vx
