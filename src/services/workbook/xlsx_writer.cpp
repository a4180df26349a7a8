/*
 * Wraps libxlsxwriter to write one sheet. Impl holds the library handles, the text-column ranges,
 * the last row written and the working path. open checks the sheet name, then starts the workbook
 * at the target path plus ".writing" and adds the sheet and an "@" format. Each write checks the
 * position and row order, and close finishes the file and renames it onto the target. discard,
 * reached through abandon, closes the workbook and removes the working file. The destructor closes
 * a workbook still open, so it is written out.
 */
#include "xlsx_writer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vx::wb {

QString fit_cell_text(const QString& s) {
    if (s.size() <= kMaxCellChars) return s;
    qsizetype keep = kMaxCellChars;
    // If the cut would end on a high surrogate, that character is dropped too. A pair at indexes
    // 32765–32766 then keeps 32765 characters.
    if (s[keep - 1].isHighSurrogate()) --keep;
    return s.left(keep);
}

struct XlsxWriter::Impl {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text_format = nullptr;
    // These are inclusive column ranges from set_text_columns.
    std::vector<std::pair<int, int>> text_ranges;
    // This is the highest row written so far. A write to the same row passes, and an earlier row
    // fails. It is reset in open.
    int last_row = 0;
    QString error;
    QString target;  // where the finished file goes
    QByteArray path; // where the library writes it; kept alive: it holds the pointer

    bool is_text_column(int col) const {
        for (const auto& [first, last] : text_ranges)
            if (col >= first && col <= last) return true;
        return false;
    }
    // The checks run in order: a workbook is open, the cell is inside the library's grid, and the
    // row is not before last_row. Constant-memory mode requires that row order.
    bool check_cell(int row, int col) {
        if (!sheet) {
            error = QStringLiteral("no workbook is open");
            return false;
        }
        if (row < 0 || row >= LXW_ROW_MAX || col < 0 || col >= LXW_COL_MAX) {
            error = QStringLiteral("cell (%1, %2) is outside the sheet").arg(row).arg(col);
            return false;
        }
        if (row < last_row) {
            error = QStringLiteral("row %1 comes after row %2: rows must be written in order")
                        .arg(row + 1)
                        .arg(last_row + 1);
            return false;
        }
        return true;
    }
    bool done(lxw_error rc) {
        if (rc != LXW_NO_ERROR) {
            error = QString::fromUtf8(lxw_strerror(rc));
            return false;
        }
        return true;
    }
    // Clearing sheet also makes later writes fail in check_cell.
    void discard() {
        if (book) {
            // libxlsxwriter has no way to drop a workbook unwritten: it is written under
            // the working name and removed.
            workbook_close(book);
            book = nullptr;
            QFile::remove(QString::fromUtf8(path));
        }
        sheet = nullptr;
        text_format = nullptr;
    }
};

XlsxWriter::XlsxWriter() : d(std::make_unique<Impl>()) {}

// close here writes and renames the file, and any error is dropped.
XlsxWriter::~XlsxWriter() {
    if (d->book) {
        QString ignored;
        close(&ignored);
    }
}

bool XlsxWriter::open(const QString& path, const QString& sheet_name, QString* error) {
    // A workbook already open is written out, not abandoned.
    if (d->book) {
        QString ignored;
        close(&ignored);
    }
    d->error.clear();
    d->text_ranges.clear();
    d->last_row = 0;
    const QByteArray name = sheet_name.toUtf8();
    // Checked before anything is created: the library gives no sheet for a bad name.
    lxw_error name_rc = LXW_NO_ERROR;
    // The name checks use the library's error codes, so the message comes from lxw_strerror.
    if (sheet_name.size() > 31)
        name_rc = LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED;
    else if (sheet_name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))))
        name_rc = LXW_ERROR_INVALID_SHEETNAME_CHARACTER;
    else if (sheet_name.startsWith(u'\'') || sheet_name.endsWith(u'\''))
        name_rc = LXW_ERROR_SHEETNAME_START_END_APOSTROPHE;
    // A blank or whitespace-only name gets its own message.
    if (sheet_name.trimmed().isEmpty() || name_rc != LXW_NO_ERROR) {
        *error = QStringLiteral("\"%1\" cannot be a sheet name: %2")
                     .arg(sheet_name, sheet_name.trimmed().isEmpty()
                                          ? QStringLiteral("it is empty")
                                          : QString::fromUtf8(lxw_strerror(name_rc)));
        return false;
    }
    d->target = QFileInfo(path).absoluteFilePath();
    // For example, "/data/out.xlsx" is written first as "/data/out.xlsx.writing".
    d->path = (d->target + QStringLiteral(".writing")).toUtf8();
    lxw_workbook_options options{};
    // Constant memory streams rows out as they come, hence the row-order rule. Zip64 lets the
    // package grow past the plain zip limits.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    d->book = workbook_new_opt(d->path.constData(), &options);
    if (!d->book) {
        *error = QStringLiteral("cannot start a workbook for %1").arg(path);
        return false;
    }
    d->sheet = workbook_add_worksheet(d->book, name.constData());
    if (!d->sheet) {
        d->discard();
        *error = QStringLiteral("\"%1\" cannot be a sheet name").arg(sheet_name);
        return false;
    }
    d->text_format = workbook_add_format(d->book);
    format_set_num_format(d->text_format, "@");
    return true;
}

void XlsxWriter::set_text_columns(int first_col, int last_col) {
    // A bad range, or a call with no sheet open, is ignored without a message.
    if (!d->sheet || first_col < 0 || last_col < first_col || last_col >= LXW_COL_MAX) return;
    d->text_ranges.emplace_back(first_col, last_col);
    worksheet_set_column(d->sheet, lxw_col_t(first_col), lxw_col_t(last_col), LXW_DEF_COL_WIDTH,
                         d->text_format);
}

bool XlsxWriter::write_text(int row, int col, const QString& s) {
    if (!d->check_cell(row, col)) return false;
    // Excel reads _xHHHH_ in cell text as an escaped character; text that holds such a
    // sequence literally gets its underscore escaped, so it reads back as typed.
    static const QRegularExpression escape_like(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    // For example, "_x0041_" becomes "_x005F_x0041_". Only text containing "_x" is searched.
    const QByteArray utf8 =
        s.contains(QLatin1StringView("_x"))
            ? QString(s).replace(escape_like, QStringLiteral("_x005F_\\1")).toUtf8()
            : s.toUtf8();
    lxw_format* f = d->is_text_column(col) ? d->text_format : nullptr;
    if (!d->done(
            worksheet_write_string(d->sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), f)))
        return false;
    // last_row moves only after a successful write.
    d->last_row = row;
    return true;
}

bool XlsxWriter::write_number(int row, int col, double v) {
    if (!d->check_cell(row, col)) return false;
    if (!std::isfinite(v)) {
        d->error = QStringLiteral("a number that is infinite or not a number cannot be stored");
        return false;
    }
    lxw_format* f = d->is_text_column(col) ? d->text_format : nullptr;
    if (!d->done(worksheet_write_number(d->sheet, lxw_row_t(row), lxw_col_t(col), v, f)))
        return false;
    d->last_row = row;
    return true;
}

bool XlsxWriter::close(QString* error) {
    if (!d->book) {
        *error = QStringLiteral("no workbook is open");
        return false;
    }
    // The handles are cleared whatever the outcome, so open can start again.
    const lxw_error rc = workbook_close(d->book);
    d->book = nullptr;
    d->sheet = nullptr;
    d->text_format = nullptr;
    const QString written = QString::fromUtf8(d->path);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(written);
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(d->target, QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    // rename(2) replaces an existing file in one step.
    if (std::rename(d->path.constData(), QFile::encodeName(d->target).constData()) != 0) {
        QFile::remove(written);
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(d->target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void XlsxWriter::abandon() {
    d->discard();
}

// This is set by write_text, write_number and check_cell, and cleared only by open; open and close
// report through their own error argument.
QString XlsxWriter::last_error() const {
    return d->error;
}

} // namespace vx::wb
