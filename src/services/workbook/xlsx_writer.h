#pragma once
// Writes one sheet of a new .xlsx file through libxlsxwriter in constant-memory mode:
// rows must come in ascending order, and memory stays small however many rows there are.

#include <QString>

#include <memory>

namespace vx::wb {

// The most characters a cell can hold in Excel.
constexpr int kMaxCellChars = 32767;

// `s` cut to what a cell can hold, never between the halves of a surrogate pair; `s`
// itself when it fits.
QString fit_cell_text(const QString& s);

class XlsxWriter {
public:
    XlsxWriter();
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Starts a workbook that close() writes to `path` (replacing a file of that name). The
    // file appears whole or not at all: it is written beside `path` under another name and
    // renamed when complete. False with a message for a sheet name Excel does not accept.
    bool open(const QString& path, const QString& sheet_name, QString* error);
    // Columns first_col..last_col (0-based) get the text format "@" as their default, and
    // every cell written into them is formatted as text.
    void set_text_columns(int first_col, int last_col);
    // 0-based. Writing above the last row written fails: rows go out in order. Text longer
    // than Excel's 32,767 characters, and rows or columns beyond Excel's grid, fail too.
    bool write_text(int row, int col, const QString& s);
    bool write_number(int row, int col, double v);
    // Writes the file. False with a message when it cannot be written.
    bool close(QString* error);
    // Drops the workbook: no file is left, and one of that name already there stays.
    void abandon();
    // Why the last write failed.
    QString last_error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vx::wb
