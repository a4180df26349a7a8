#pragma once
// Spreadsheet cell addresses: column letters followed by a decimal row number ("A1",
// "AA17"). Columns and rows count from 1.

#include <QString>

namespace vx {

// The address moved by the given numbers of columns and rows. Letters are read without
// regard to case; a missing row part reads as row 0, and a resulting row 0 is written
// without digits ("A1" moved by (0, -1) gives "A").
QString cell_offset(const QString& address, int column_offset, int row_offset);

// 1 -> "A", 26 -> "Z", 27 -> "AA", 703 -> "AAA"; empty for 0 or less.
QString column_letters(long long column);

// A single cell "B7" (optionally with "$" marks) into column and row; false when the
// text is not one cell address.
bool parse_cell_address(const QString& address, int* column, int* row);

}  // namespace vx
