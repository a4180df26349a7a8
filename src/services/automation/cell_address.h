#pragma once
// A1-style cell addresses.

#include <QString>

namespace vx {

// "B3", "$B$3" or "b3" (and the first cell of "B3:D9") as 0-based row and column; false
// for anything else or a cell beyond the sheet's limits (XFD1048576).
bool parse_cell_address(const QString& address, int* row, int* column);

}  // namespace vx
