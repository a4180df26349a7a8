/*
 * Stores a sheet as 1-based rows of cells that grow on write, with number formats kept as a list
 * of areas where the latest covering area wins. set_value fills an area with one typed value.
 * paste writes a block of texts and turns whole numbers into numbers, unless the target cell is
 * text-formatted. Reads beyond the written rows give an empty value, so the stored rows never have
 * to cover the whole sheet.
 */
#include "excel_book_model.h"

#include "services/common/text.h"

namespace vx {

namespace {

// Guards against a value put over a whole sheet materialising billions of cells.
constexpr long long kMaxCellsPerPut = 4'000'000;

const QString& text_format() {
    static const QString f = QStringLiteral("@");
    return f;
}

} // namespace

// Areas are 1-based and inclusive; first must not pass last, and last must stay within the sheet's
// limits.
bool is_valid_area(const CellArea& a) {
    return a.first_row >= 1 && a.first_column >= 1 && a.first_row <= a.last_row &&
           a.first_column <= a.last_column && a.last_row <= SheetModel::kMaxRows &&
           a.last_column <= SheetModel::kMaxColumns;
}

QString SheetModel::number_format(int row, int column) const {
    // Searching from the newest entry lets a later format override earlier overlapping ones; a
    // cell with no covering area gives General.
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it) {
        const CellArea& a = it->first;
        if (row >= a.first_row && row <= a.last_row && column >= a.first_column &&
            column <= a.last_column)
            return it->second;
    }
    return QStringLiteral("General");
}

void SheetModel::set_number_format(const CellArea& area, const QString& format) {
    formats_.emplace_back(area, format);
}

SheetModel::Cell& SheetModel::cell_for_write(int row, int column) {
    // row and column are 1-based and at least 1. The row list and the chosen row grow only as far
    // as needed, and used_columns_ tracks the widest write.
    if (rows_.size() < size_t(row)) rows_.resize(size_t(row));
    auto& r = rows_[size_t(row) - 1];
    if (r.size() < size_t(column)) r.resize(size_t(column));
    used_columns_ = qMax(used_columns_, column);
    return r[size_t(column) - 1];
}

const SheetModel::Cell* SheetModel::cell(int row, int column) const {
    if (row < 1 || column < 1 || size_t(row) > rows_.size()) return nullptr;
    const auto& r = rows_[size_t(row) - 1];
    return size_t(column) <= r.size() ? &r[size_t(column) - 1] : nullptr;
}

QVariant SheetModel::value(int row, int column) const {
    const Cell* c = cell(row, column);
    if (!c || c->kind == Cell::Empty) return {};
    if (c->kind == Cell::Number) return c->number;
    return c->text;
}

bool SheetModel::set_value(const CellArea& area, const QVariant& value) {
    // Invalid areas and areas over four million cells are rejected before any cell changes, so a
    // failed put writes nothing.
    if (!is_valid_area(area) || area.cell_count() > kMaxCellsPerPut) return false;
    Cell v;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        v.kind = Cell::Number;
        v.number = value.toDouble();
        break;
    case QMetaType::Bool:
        // No boolean cells here: a logical value is stored as its number.
        v.kind = Cell::Number;
        v.number = value.toBool() ? 1 : 0;
        break;
    default:
        if (value.canConvert<QString>()) {
            v.text = value.toString();
            // An empty string makes the cells empty.
            v.kind = v.text.isEmpty() ? Cell::Empty : Cell::Text;
        }
        break;
    }
    for (int r = area.first_row; r <= area.last_row; ++r)
        for (int c = area.first_column; c <= area.last_column; ++c)
            cell_for_write(r, c) = v;
    return true;
}

bool SheetModel::paste(int row, int column, const PasteBlock& block) {
    // An empty block writes nothing and counts as success, even before the area check.
    if (block.rows <= 0 || block.columns <= 0) return true;
    const CellArea target{row, column, row + block.rows - 1, column + block.columns - 1};
    if (!is_valid_area(target)) return false;

    // Whether each target column is text-formatted, per row band: the formats in force
    // are few areas, so resolve them per cell only when some area applies.
    const bool any_format = !formats_.empty();
    for (int r = 0; r < block.rows; ++r) {
        for (int c = 0; c < block.columns; ++c) {
            const QString& text = block.at(r, c);
            Cell& cell = cell_for_write(row + r, column + c);
            // A text-formatted target keeps the pasted text even when it reads as a whole number.
            const bool as_text = any_format && number_format(row + r, column + c) == text_format();
            double number = 0;
            if (text.isEmpty()) {
                // An empty text resets the cell entirely and drops any earlier value.
                cell = Cell{};
            } else if (!as_text && parse_whole_number(text, &number)) {
                cell.kind = Cell::Number;
                cell.number = number;
                cell.text.clear();
            } else {
                cell.kind = Cell::Text;
                cell.text = text;
            }
        }
    }
    return true;
}

} // namespace vx
