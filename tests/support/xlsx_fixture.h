#pragma once
// Small workbooks for tests, written with libxlsxwriter. Each sheet is a list of rows; a
// cell is an invalid QVariant or an empty text (left empty), a number, a bool, a QDateTime
// (shown as a date and time) or a text.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <xlsxwriter.h>

namespace vx::test {

using SheetRows = QList<QVariantList>;

struct SheetData {
    QString name;
    SheetRows rows;
};

inline void write_test_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QVariant& v,
                            lxw_format* date) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::Bool:
        worksheet_write_boolean(sheet, row, col, v.toBool(), nullptr);
        return;
    case QMetaType::QString:
        if (!v.toString().isEmpty())
            worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        lxw_datetime x{dt.date().year(), dt.date().month(),  dt.date().day(),
                       dt.time().hour(), dt.time().minute(), double(dt.time().second())};
        worksheet_write_datetime(sheet, row, col, &x, date);
        return;
    }
    default:
        worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
        return;
    }
}

inline bool write_workbook(const QString& path, const QList<SheetData>& sheets) {
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    if (!book) return false;
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd hh:mm");
    for (const SheetData& s : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.toUtf8().constData());
        for (int r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows[r].size(); ++c)
                write_test_cell(sheet, lxw_row_t(r), lxw_col_t(c), s.rows[r][c], date);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace vx::test
