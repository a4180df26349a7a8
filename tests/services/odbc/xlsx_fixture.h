#pragma once
// Writes small workbooks for tests. Each sheet is a list of rows; a cell is an invalid
// QVariant (empty), a number, a QString, a bool or a QDateTime (shown as a date).

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <xlsxwriter.h>

namespace vx::test {

using SheetRows = QList<QVariantList>;

inline bool write_xlsx(const QString& path, const QList<QPair<QString, SheetRows>>& sheets) {
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    if (!book) return false;
    // The workbook owns this format, so it is never freed here; one object serves every date cell
    // of every sheet.
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd hh:mm");
    for (const auto& [name, rows] : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.toUtf8().constData());
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QVariant& v = rows[r][c];
                // Rows and columns count from 0 as in the library, so rows[0][0] lands in A1.
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                switch (v.typeId()) {
                case QMetaType::UnknownType: break;
                case QMetaType::Bool: worksheet_write_boolean(sheet, row, col, v.toBool(), nullptr); break;
                case QMetaType::QString:
                    worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
                    break;
                case QMetaType::QDateTime: {
                    const QDateTime dt = v.toDateTime();
                    // Only whole seconds reach the file: a QDateTime of 12:00:00.750 is written as
                    // 12:00:00.
                    lxw_datetime x{dt.date().year(), dt.date().month(), dt.date().day(),
                                   dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                    worksheet_write_datetime(sheet, row, col, &x, date);
                    break;
                }
                default: worksheet_write_number(sheet, row, col, v.toDouble(), nullptr); break;
                }
            }
        }
    }
    // workbook_close writes the file and frees the book on success and failure alike, so there is
    // no other cleanup path.
    return workbook_close(book) == LXW_NO_ERROR;
}

}  // namespace vx::test
