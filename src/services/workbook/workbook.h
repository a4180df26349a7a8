#pragma once
// Workbooks read from .xls (BIFF5 and BIFF8, also a bare BIFF3/BIFF4 worksheet), .xlsx
// and OpenDocument .ods files and from delimited text (.csv, .tsv: one sheet named after
// the file), and new .xlsx files written through libxlsxwriter.
//
// Cell values: numbers are Double; text is Text; booleans are Bool; error cells are Text
// as Excel shows them ("#DIV/0!"); a number whose cell format is a date or time format is
// a DateTime; empty cells are Null. Formula cells give their cached result by the same
// rules (a cached empty string is an empty Text).

#include "services/common/value.h"
#include "services/common/value_ref.h"
#include "services/workbook/cell_texts.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vx::wb {

// Protected: encrypted in a way that cannot be read here (the scheme is unknown).
// PasswordNeeded: encrypted with a password other than the one Excel gives workbooks that
// are only write-protected, and none was given; WrongPassword: the given one is not it.
enum class OpenError {
    None,
    NotFound,
    NotWorkbook,
    Protected,
    PasswordNeeded,
    WrongPassword,
    Damaged,
    Io
};

// Why a workbook could not be opened, in words for the user.
QString open_error_text(OpenError e);

// How to read a workbook: how much of it, and with which password. Every sheet is listed
// either way, with its size.
struct ReadScope {
    ReadScope(int rows_to_read = -1, int sheet_to_read = -1, QString workbook_password = {})
        : rows(rows_to_read), sheet(sheet_to_read), password(std::move(workbook_password)) {}
    // The cells of the top `rows` rows are read: -1 for all, 1 for the header row alone,
    // 0 for none (the sheet list and sizes).
    int rows;
    // The one sheet (0-based) whose cells are read; -1 for every sheet.
    int sheet;
    // The password of an encrypted workbook. When it is empty, or does not open the file,
    // the password Excel itself uses for write-protected workbooks is tried first.
    QString password;
};

class Sheet {
public:
    QString name() const { return name_; }
    // Rows up to the last one holding a value (rows 0..row_count-1); likewise columns.
    // A sheet whose cells were left out or read in part gives the size the file states
    // for it (its dimension record), or what a pass over its rows counted.
    int row_count() const { return std::max(int(rows_.size()), stated_rows_); }
    int column_count() const { return std::max(column_count_, stated_columns_); }
    // False when the read stopped short of some of the sheet's cells (see ReadScope).
    bool complete() const { return complete_; }
    // 0-based; Value::null() when empty or outside the sheet.
    vx::Value cell(int row, int column) const;
    // The same cell with a text left where the sheet keeps it: the view lasts as long as
    // the sheet and is not changed by reading other cells.
    vx::ValueRef cell_ref(int row, int column) const;
    // The cell as Excel shows it in the General number format at the standard column
    // width: see general_number_text() for numbers; dates as yyyy/m/d with " h:mm" or
    // " h:mm:ss" when there is a time (a time alone shows h:mm:ss); booleans TRUE/FALSE;
    // errors and text as they are; empty cells as "".
    QString display_text(int row, int column) const;

    // Building (readers only). Cells may come in any order; a later one at the same
    // address replaces the earlier. Cells that come row by row, left to right, are
    // appended without a search.
    explicit Sheet(QString name = {}) : name_(std::move(name)) {}
    void set_cell(int row, int column, vx::Value value);
    // A text cell from characters the reader holds in a buffer of its own: they are
    // copied into the sheet's text store, with no QString made for them. A QString that
    // the reader keeps in a table of its own (shared strings) is better given through
    // set_cell, which then stores it once for all the cells that name it.
    void set_text(int row, int column, QStringView text);
    void set_text_utf8(int row, int column, const char* data, qsizetype size);
    qsizetype cell_count() const { return cells_; }
    // For a sheet whose cells are not all read: the size the file gives it.
    void set_stated_size(int rows, int columns);

private:
    // How a cell's 8 bytes are read.
    enum class Stored : std::uint8_t { Null, Number, Bool, Date, Text, Other };
    struct Cell {
        std::uint64_t bits; // the double, the packed date, the text reference or an index
        std::uint32_t column;
        Stored stored;
    };
    using Row = std::vector<Cell>; // sorted by column

    const Cell* find(int row, int column) const;
    void put(int row, Cell cell);
    Cell encode(int column, vx::Value&& value);
    vx::Value decode(const Cell& cell) const;

    QString name_;
    std::vector<Row> rows_;
    CellTexts texts_;
    // Values of kinds the readers seldom give (integers, bytes, dates out of range),
    // kept as they are.
    std::vector<vx::Value> others_;
    int column_count_ = 0;
    qsizetype cells_ = 0;
    int stated_rows_ = 0;
    int stated_columns_ = 0;
    bool complete_ = true;
};

class Workbook {
public:
    // .xls, .xlsx or .ods, told by the content, not the name; a file named .csv or .tsv
    // that is none of them is read as delimited text. Read as far as `scope` says (the
    // .ods and text readers always read everything). On failure returns null, sets *error
    // and gives a one-line reason in *message.
    //
    // Every format comes in here: open() maps the file and hands its bytes to
    // open_bytes(), which tells the format by its signature and calls that format's
    // reader, `ReadResult read_FORMAT(const QByteArray&, Workbook*, const ReadScope&)`.
    static std::unique_ptr<Workbook> open(const QString& path, OpenError* error, QString* message,
                                          const ReadScope& scope = {});
    static std::unique_ptr<Workbook> open_bytes(const QByteArray& data, OpenError* error,
                                                QString* message, const ReadScope& scope = {});

    // Worksheets only, in workbook order (chart, macro and module sheets left out).
    int sheet_count() const { return int(sheets_.size()); }
    const Sheet& sheet(int index) const { return *sheets_.at(size_t(index)); }
    // -1 when absent; names match without regard to case, as Excel does.
    int find_sheet(const QString& name) const;

    // Building (readers only).
    Sheet& add_sheet(const QString& name);

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

// Excel's General format for a number in a cell of standard width: at most 11
// characters. Fixed notation rounded to fit, trailing zeros dropped ("0.3" for 0.1+0.2,
// "0.333333333" for 1/3, "12345678901"); scientific notation with a mantissa rounded to
// fit and at least two exponent digits ("1E+15", "1.23457E+11", "1.234E-07") when the
// fixed form does not fit or shows the value less exactly.
QString general_number_text(double v);

} // namespace vx::wb
