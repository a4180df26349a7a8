#pragma once
// Moving a cell address by whole columns and rows, as the export lays out its block.

#include <QString>

namespace vx {

// The address moved by the given numbers of columns and rows. Letters are read without
// regard to case; a missing row part reads as row 0, and a resulting row 0 is written
// without digits ("A1" moved by (0, -1) gives "A").
QString cell_offset(const QString& address, int column_offset, int row_offset);

} // namespace vx
