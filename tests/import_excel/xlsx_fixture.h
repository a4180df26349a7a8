#pragma once
// Small workbooks for the import tests, written with libxlsxwriter. A cell given as a
// number is stored as a number, a non-empty text as a string; an empty text leaves the
// cell empty.

#include <QList>
#include <QString>
#include <QVariant>

#include <xlsxwriter.h>

namespace vx::test {

struct SheetData {
    QString name;
    QList<QVariantList> rows;
};

inline bool write_workbook(const QString& path, const QList<SheetData>& sheets) {
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    if (!book) return false;
    for (const SheetData& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const QVariantList& row = sheet.rows[r];
            for (int c = 0; c < row.size(); ++c) {
                const QVariant& v = row[c];
                if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double)
                    worksheet_write_number(ws, r, c, v.toDouble(), nullptr);
                else if (!v.toString().isEmpty())
                    worksheet_write_string(ws, r, c, v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace vx::test
