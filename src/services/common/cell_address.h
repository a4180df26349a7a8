#pragma once
// A1-style cell addresses: column letters followed by a row number ("B3", "$AB$12"), and
// ranges of two corners ("B3:D9"). Rows and columns count from 1, as a worksheet shows them.

#include <QString>

#include <optional>

namespace vx {

// The last row and column a worksheet holds (XFD1048576).
inline constexpr int sheet_max_rows = 1048576;
inline constexpr int sheet_max_columns = 16384;

struct CellAddress {
    int row = 0;
    int column = 0;
    friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

struct CellRange {
    CellAddress first; // top-left
    CellAddress last;  // bottom-right
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// 1 -> "A", 26 -> "Z", 27 -> "AA", 703 -> "AAA"; empty for 0 or less.
QString column_letters(long long column);

// "A" -> 1, "ab" -> 28, "XFD" -> 16384; 0 when the text is not letters A-Z (either case) or
// names a column past the sheet's last.
int column_number(const QString& letters);

// One cell ("b3", "$B$3", blanks around allowed) within the sheet's limits; nothing for
// anything else, a range included.
std::optional<CellAddress> parse_cell_address(const QString& text);

// "B3:D9" or one cell (a range of one); the corners may come in any order and are returned
// top-left and bottom-right.
std::optional<CellRange> parse_cell_range(const QString& text);

} // namespace vx
