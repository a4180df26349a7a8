// A workbook of the built-in server written out as .xlsx.

#include "excel_book_model.h"
#include "services/common/cell_address.h"
#include "services/workbook/xlsx_writer.h"

#include <vector>

namespace vx {

namespace {

// Columns that carry the text format in some cells. The file gives the format to whole
// columns, so a column is text from its first row to its last.
std::vector<bool> text_columns(const SheetModel& sheet) {
    std::vector<bool> text(size_t(SheetModel::kMaxColumns) + 1, false);
    for (const auto& [area, format] : sheet.format_areas()) {
        const bool is_text = format == QLatin1String("@");
        for (int c = area.first_column; c <= area.last_column; ++c)
            text[size_t(c)] = is_text;
    }
    return text;
}

} // namespace

bool write_book_xlsx(const BookModel& book, const QString& path, QString* error,
                     QStringList* cut_cells) {
    if (book.sheets.empty()) {
        if (error) *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    const SheetModel& sheet = *book.sheets.front();
    wb::XlsxWriter writer;
    if (!writer.open(path, sheet.name(), error)) return false;

    const std::vector<bool> text = text_columns(sheet);
    for (int c = 1; c <= SheetModel::kMaxColumns; ++c) {
        if (!text[size_t(c)]) continue;
        int last = c;
        while (last < SheetModel::kMaxColumns && text[size_t(last) + 1])
            ++last;
        writer.set_text_columns(c - 1, last - 1);
        c = last;
    }

    for (int r = 1; r <= sheet.used_rows(); ++r) {
        for (int c = 1; c <= sheet.used_columns(); ++c) {
            const SheetModel::Cell* cell = sheet.cell(r, c);
            if (!cell || cell->kind == SheetModel::Cell::Empty) continue;
            bool ok = false;
            if (cell->kind == SheetModel::Cell::Number) {
                ok = writer.write_number(r - 1, c - 1, cell->number);
            } else {
                // A text longer than a cell holds is cut, and said so, rather than losing
                // the workbook.
                const QString fitted = wb::fit_cell_text(cell->text);
                if (fitted.size() < cell->text.size() && cut_cells)
                    cut_cells->append(QStringLiteral("%1（%2 字符）")
                                          .arg(column_letters(c) + QString::number(r))
                                          .arg(cell->text.size()));
                ok = writer.write_text(r - 1, c - 1, fitted);
            }
            if (!ok) {
                if (error) *error = writer.last_error();
                writer.abandon();
                return false;
            }
        }
    }
    return writer.close(error);
}

} // namespace vx
